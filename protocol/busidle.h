#pragma once

#include "portprocedures.h"

#include <functional>

namespace qndt {

// How long each bus is listened to before a tool may talk on it.
constexpr int BusListenMs = 1000;
// How often a listen that may be stopped asks whether to stop.
constexpr int BusListenStopCheckMs = 50;

enum class BusActivity { Quiet, DeviceBusBusy, PanelBusBusy, InterruptedOnDeviceBus, InterruptedOnPanelBus };

// Another master talking? Listens on the device bus, then, if it was quiet,
// on the panel bus; any character heard after the flush counts. Nothing is
// sent. The port must be open in transaction mode; it is left on the panel
// bus when both were quiet.
// stop, if given, is asked while listening; once it says true the listening
// ends early: busy if something was heard already, else interrupted.
BusActivity CheckBusIdle(PortProcedures& port, const std::function<bool()>& stop = {});

} // namespace qndt
