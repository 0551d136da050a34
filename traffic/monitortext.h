#pragma once

#include "rxcapture.h"

#include <QByteArray>

namespace qndt {

// What the traffic monitors list: the newest frame first, then the oldest
// still held on to the second newest, one to a line ("\r\n" between). Frames
// are single-byte text; anything a bus sent is shown, never parsed.
QByteArray MonitorText(const RxCapture& rx);

} // namespace qndt
