#pragma once

#include "portprocedures.h"

namespace qndt {

// How long each bus is listened to before a tool may talk on it.
constexpr int BusListenMs = 1000;

enum class BusActivity { Quiet, DeviceBusBusy, PanelBusBusy };

// Another master talking? Listens on the device bus, then, if it was quiet,
// on the panel bus; any character heard after the flush counts. Nothing is
// sent. The port must be open in transaction mode; it is left on the panel
// bus when both were quiet.
BusActivity CheckBusIdle(PortProcedures& port);

} // namespace qndt
