#include "busidle.h"

#include <algorithm>

namespace qndt {

namespace {

// One bus: true when something was heard; *stopped when stop cut it short.
bool channelBusy(PortProcedures& port, const std::function<bool()>& stop, bool* stopped)
{
    port.Flush();  // what waited before the check does not count
    if (!stop) {
        port.BusyWait(BusListenMs);
        return port.comQN.waitingCount() > 0;
    }
    port.stopwatch.restart();
    Clock& clock = port.stopwatch.clock();
    const std::int64_t endUs = port.stopwatch.startUs() + std::int64_t(BusListenMs) * 1000;
    while (clock.nowUs() < endUs) {
        if (stop()) {
            *stopped = true;
            break;
        }
        clock.sleepUntil(std::min(endUs, clock.nowUs() + std::int64_t(BusListenStopCheckMs) * 1000));
    }
    return port.comQN.waitingCount() > 0;
}

} // namespace

BusActivity CheckBusIdle(PortProcedures& port, const std::function<bool()>& stop)
{
    bool stopped = false;
    port.SelectBlueChannel();
    if (channelBusy(port, stop, &stopped))
        return BusActivity::DeviceBusBusy;
    if (stopped)
        return BusActivity::InterruptedOnDeviceBus;
    port.SelectBrownChannel();
    if (channelBusy(port, stop, &stopped))
        return BusActivity::PanelBusBusy;
    if (stopped)
        return BusActivity::InterruptedOnPanelBus;
    return BusActivity::Quiet;
}

} // namespace qndt
