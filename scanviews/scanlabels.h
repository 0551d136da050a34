#pragma once

// The pickers of the scan windows and the colour and caption rules that
// every device list and address grid follows.

#include "controls.h"

#include <QString>

#include <cstdint>

class QColor;
class QComboBox;

namespace qndt {

class QNLabel;

// "Select Node", then prefix + Hex2(k) for k = 1 to count. Sends no signal.
void FillPicker(QComboBox* picker, const QString& prefix, int count);

// "0" to "99", then ">99".
QString ErrorCaption(std::int16_t count);
// "Cycle: " and the count in groups of three digits.
QString CycleCaption(std::int32_t count);

// Discovery: cyan while probed, painted at once.
void ShowProbing(QNLabel* node);
// Discovery result: white, or grey with a grey error label; painted at once.
void ShowProbed(QNLabel* node, QNLabel* err, bool found);
// A poll of a device in the scan: counts a failure and colours the error label.
void ShowPolled(QNLabel* err, bool ok, std::int16_t& count);
// Totals cleared: green for a device in the scan, grey otherwise; "0".
void ShowCleared(QNLabel* err, bool found, std::int16_t& count);
// Added to or left out of the scan by hand.
void ShowIncluded(QNLabel* node, bool found);
// "Connected" on light green, or "No Response" on light red.
void ShowConnection(QNLabel* connection, bool ok);
// A node newly on view, not heard from yet: neutral, black text; the caller
// takes any state out of the caption.
void ShowUnknown(QNLabel* label);
// Its connection label: neutral and empty, as before any poll.
void ShowConnectionUnknown(QNLabel* connection);

} // namespace qndt
