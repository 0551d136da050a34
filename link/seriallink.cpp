#include "seriallink.h"

namespace qndt {

void SerialLink::notifyWaiting()
{
    if (notifying_ || receiveThreshold_ < 1 || !onReceive_)
        return;
    notifying_ = true;
    while (receiveThreshold_ >= 1 && waitingCount() > 0) {
        const auto readsBefore = reads_;
        onReceive_();
        if (reads_ == readsBefore)
            break;
    }
    notifying_ = false;
}

void SerialLink::markLost()
{
    if (lost_)
        return;
    lost_ = true;
    raiseLost();
}

} // namespace qndt
