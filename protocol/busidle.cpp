/*
 * Listens on each bus for another master before the tools talk. CheckBusIdle first selects the
 * blue channel, which it reports as the device bus, then the brown channel, which it reports as
 * the panel bus. On each it calls channelBusy, which flushes and then waits a fixed time. When
 * characters arrive, busyWith reads them and asks HoldsWholeFrame whether they hold a real frame.
 * HoldsWholeFrame cuts the capture at each "[" and decodes every piece with the piece before it as
 * context, so a reply is recognised after its request. HeardExcerpt shortens the capture for a
 * technician.
 */
#include "busidle.h"

#include "framedecoder.h"

#include <algorithm>

namespace qndt {

namespace {

// One bus: true when something was heard; *stopped when stop cut it short.
bool channelBusy(PortProcedures& port, const std::function<bool()>& stop, bool* stopped)
{
    port.Flush();  // what waited before the check does not count
    // With no stop, one BusyWait covers the whole listen. With stop, the wait is cut into slices
    // of BusListenStopCheckMs, so stop is asked at least that often.
    if (!stop) {
        port.BusyWait(BusListenMs);
        return port.comQN.waitingCount() > 0;
    }
    port.stopwatch.restart();
    Clock& clock = port.stopwatch.clock();
    // The end is counted from the stopwatch start just restarted; a 1000 ms listen ends 1 000 000
    // us after it.
    const std::int64_t endUs = port.stopwatch.startUs() + std::int64_t(BusListenMs) * 1000;
    while (clock.nowUs() < endUs) {
        if (stop()) {
            *stopped = true;
            break;
        }
        // Sleeps to the next check or to the end, whichever comes first, so the last slice never
        // runs past endUs.
        clock.sleepUntil(std::min(endUs, clock.nowUs() + std::int64_t(BusListenStopCheckMs) * 1000));
    }
    // Even after a stop, characters already waiting make the bus busy.
    return port.comQN.waitingCount() > 0;
}

BusIdleCheck busyWith(PortProcedures& port, BusActivity activity, BusChannel bus)
{
    BusIdleCheck check;
    check.activity = activity;
    check.heard = port.comQN.read();  // transaction mode: everything waiting
    check.wholeFrames = HoldsWholeFrame(check.heard, bus);
    return check;
}

} // namespace

BusIdleCheck CheckBusIdle(PortProcedures& port, const std::function<bool()>& stop)
{
    bool stopped = false;
    port.SelectBlueChannel();
    // Busy is tested before stopped, so characters heard before a stop are still reported as
    // activity rather than as an interruption.
    if (channelBusy(port, stop, &stopped))
        return busyWith(port, BusActivity::DeviceBusBusy, BusChannel::Blue);
    if (stopped)
        return {BusActivity::InterruptedOnDeviceBus, {}, false};
    port.SelectBrownChannel();
    if (channelBusy(port, stop, &stopped))
        return busyWith(port, BusActivity::PanelBusBusy, BusChannel::Brown);
    if (stopped)
        return {BusActivity::InterruptedOnPanelBus, {}, false};
    // Both buses quiet: the default Quiet result, with the port left on the brown channel.
    return {};
}

bool HoldsWholeFrame(const QByteArray& text, BusChannel bus)
{
    // Entries as the capture cuts them: from one "[" up to the next.
    HeardFrame before;
    for (qsizetype at = text.indexOf('['); at >= 0;) {
        const qsizetype next = text.indexOf('[', at + 1);
        const HeardFrame entry {text.mid(at, next < 0 ? -1 : next - at), bus};
        // The first piece has no piece before it; every later piece is decoded after the previous
        // one, so a reply can be matched to its request.
        const DecodedFrame d = decodeFrame(entry, before.text.isEmpty() ? nullptr : &before);
        if (d.kind == DecodedFrame::Kind::Request || d.kind == DecodedFrame::Kind::Reply)
            return true;
        before = entry;
        at = next;
    }
    return false;
}

QString HeardExcerpt(const QByteArray& heard)
{
    QString excerpt = rawFrameText(heard.left(HeardExcerptChars));
    if (heard.size() > HeardExcerptChars)
        excerpt += QStringLiteral("… (%1 characters)").arg(heard.size());
    return excerpt;
}

} // namespace qndt
