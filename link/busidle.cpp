#include "busidle.h"

namespace qndt {

namespace {
bool channelBusy(PortProcedures& port)
{
    port.Flush();  // what waited before the check does not count
    port.BusyWait(BusListenMs);
    return port.comQN.waitingCount() > 0;
}
} // namespace

BusActivity CheckBusIdle(PortProcedures& port)
{
    port.SelectBlueChannel();
    if (channelBusy(port))
        return BusActivity::DeviceBusBusy;
    port.SelectBrownChannel();
    if (channelBusy(port))
        return BusActivity::PanelBusBusy;
    return BusActivity::Quiet;
}

} // namespace qndt
