#pragma once

namespace qndt::sim {

class SimInstallation;

// The demonstration and training installation offered in the port list:
// stations, dimmers, a motor controller, relay devices, panels, network-level
// stations, a standard station at 00 and a G3 station with its neighbour.
// Some inputs change every few seconds; in capture mode panels poll their
// devices on both buses so the monitors have traffic to show.
void buildDemonstration(SimInstallation& inst);

// Its entry in the port list, after the real ports; the closed list shows
// the name before the parenthesis.
inline constexpr const char* DemonstrationPortCaption = "Demo (simulated installation)";

} // namespace qndt::sim
