/*
 * Serves SerialLink over a SimInstallation and a Clock. Each operation first calls pump, which
 * applies a due unplug, runs the masters up to now, and discards what arrived on the unselected
 * bus. It then moves what arrived on the selected bus into rx_, stamped with its wire time. Waits
 * alternate pump with sleepTowards, which sleeps to the earliest of the deadline, the unplug time
 * or the next bus event. The real-time timer does a pump and a notification every 2 ms while it is
 * wanted and the link is listening.
 */
#include "simlink.h"

#include "clock.h"

#include <algorithm>
#include <cerrno>

namespace qndt::sim {

SimLink::SimLink(Clock& clock, SimInstallation& installation, QObject* parent)
    : QObject(parent), clock_(clock), inst_(installation)
{
    // Masters' start times count from the clock's start; shifting by now makes them count from
    // this link's creation.
    inst_.shiftMasters(clock_.nowUs());
    realTime_.setInterval(2);
    connect(&realTime_, &QTimer::timeout, this, [this] {
        pump();
        notifyWaiting();
    });
}

void SimLink::pump()
{
    const std::int64_t now = clock_.nowUs();
    // Happens once: unplugAtUs_ goes back to the maximum, and available_ stays false until
    // setAvailable(true).
    if (now >= unplugAtUs_) {
        unplugAtUs_ = std::numeric_limits<std::int64_t>::max();
        available_ = false;
        if (open_) {
            rx_.clear();
            markLost();
        }
    }
    // Runs before takeArrived, so master frames due by now are already on the wire.
    inst_.runMasters(now, listening());
    // Characters on the bus DTR does not select are never heard.
    const BusChannel heard = selectedBus();
    const BusChannel other = heard == BusChannel::Blue ? BusChannel::Brown : BusChannel::Blue;
    (void)inst_.takeArrived(other, now);
    const auto arrived = inst_.takeArrived(heard, now);
    // Characters are taken off the wire even while closed or lost, so none of them are seen later.
    if (!open_ || lost())
        return;
    // A full receive buffer loses what comes after.
    int room = ReceiveBufferChars - rx_.size();
    for (const auto& [atUs, c] : arrived) {
        if (room-- <= 0)
            break;
        rx_.push(c, atUs);
    }
}

OpenFailure SimLink::open()
{
    // Unplugged, it is refused as the system refuses an adapter that is gone.
    if (!available_)
        return OpenFailureFor(ENODEV, QString());
    // pump runs while still closed, so characters that arrived before the open are discarded
    // rather than received.
    pump();
    open_ = true;
    rx_.clear();
    // listening depends on open_, so the timer is re-evaluated after open_ changes.
    updateRealTimeTimer();
    return {};
}

void SimLink::close()
{
    pump();
    open_ = false;
    rx_.clear();
    // Clearing the lost mark lets a later open start fresh.
    clearLost();
    updateRealTimeTimer();
}

void SimLink::unplugAt(std::int64_t us)
{
    unplugAtUs_ = us;
    // A time already passed takes effect at once through this pump.
    pump();
}

void SimLink::unplug()
{
    unplugAt(clock_.nowUs());
}

void SimLink::setDtr(bool on)
{
    // Pumping first takes characters that arrived before the switch from the old bus. Only real
    // changes are logged.
    pump();
    if (on != dtr_ && recordTraffic)
        dtrLog.emplace_back(clock_.nowUs(), on);
    dtr_ = on;
}

void SimLink::setReceiveThreshold(int n)
{
    pump();
    SerialLink::setReceiveThreshold(n);
    // listening depends on the receive threshold, so the timer may need starting or stopping.
    updateRealTimeTimer();
}

int SimLink::waitingCount()
{
    pump();
    return rx_.size();
}

std::int64_t SimLink::arrivalUs(int n)
{
    pump();
    return rx_.arrivalUs(n);
}

Received SimLink::readWaiting()
{
    pump();
    return rx_.take(readLength_ == 1 ? 1 : 0);
}

void SimLink::write(const QByteArray& text)
{
    pump();
    // The write time is recorded even when the link is closed or lost.
    lastWriteUs_ = clock_.nowUs();
    if (!open_ || lost())
        return;
    if (recordTraffic)
        writeLog.emplace_back(lastWriteUs_, text);
    inst_.transmit(selectedBus(), text, lastWriteUs_, false);
}

bool SimLink::waitForCharacters(int n, std::int64_t deadlineUs)
{
    for (;;) {
        pump();
        // Returns as soon as n characters are queued; otherwise it sleeps towards the deadline and
        // checks again, returning false once the deadline is reached.
        if (open_ && rx_.size() >= n)
            return true;
        const std::int64_t now = clock_.nowUs();
        if (now >= deadlineUs)
            return false;
        sleepTowards(deadlineUs);
    }
}

void SimLink::sleepTowards(std::int64_t us)
{
    // Wake for the next character heard (or the next frame of a master), or
    // when the port is pulled, or at us, whichever comes first.
    clock_.sleepUntil(std::min({us, unplugAtUs_, inst_.nextEventUs(selectedBus(), listening())}));
}

void SimLink::runUntil(std::int64_t us)
{
    for (;;) {
        pump();
        // Notifying after each pump raises a notification at each arrival moment, not once at the
        // end.
        notifyWaiting();
        const std::int64_t now = clock_.nowUs();
        if (now >= us)
            return;
        sleepTowards(us);
    }
}

void SimLink::runForMs(int ms)
{
    // The multiplication is done in 64 bits so large ms values do not overflow int.
    runUntil(clock_.nowUs() + std::int64_t(ms) * 1000);
}

void SimLink::runInRealTime(bool on)
{
    realTimeWanted_ = on;
    updateRealTimeTimer();
}

void SimLink::updateRealTimeTimer()
{
    if (realTimeWanted_ && listening())
        realTime_.start();
    else
        realTime_.stop();
}

} // namespace qndt::sim
