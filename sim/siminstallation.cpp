/*
 * Simulates the two buses of an installation on a microsecond timeline. transmit turns text into
 * characters stamped with the time they finish on the wire, and keeps them in a per-bus multimap.
 * It also assembles bracketed frames and hands each complete one to deliver. deliver lets every
 * device on that bus answer, and queues the replies on the same map. runMasters sends the other
 * masters' frames due by a given time, nextEventUs reports the earliest pending moment, and
 * takeArrived drains what has arrived, so masters must be run up to a time before its characters
 * are taken.
 */
#include "siminstallation.h"

#include <limits>

namespace qndt::sim {

namespace {
// Turns a bus into an index for the two-entry wire_ and assembling_ arrays.
std::size_t idx(BusChannel b) { return static_cast<std::size_t>(b); }
}

OtherMaster& SimInstallation::addMaster(BusChannel bus, int periodMs, std::vector<QByteArray> frames, std::int64_t startUs)
{
    auto m = std::make_unique<OtherMaster>();
    m->bus = bus;
    // A period of at least 1 ms keeps runMasters from dividing by zero or looping without
    // advancing.
    m->periodMs = periodMs > 0 ? periodMs : 1;
    m->frames = std::move(frames);
    m->nextUs = startUs;
    masters_.push_back(std::move(m));
    // The master lives behind a unique_ptr, so the returned reference stays valid when masters_
    // grows.
    return *masters_.back();
}

void SimInstallation::shiftMasters(std::int64_t byUs)
{
    for (auto& m : masters_)
        m->nextUs += byUs;
}

void SimInstallation::transmit(BusChannel bus, const QByteArray& text, std::int64_t startUs, bool heardByPc)
{
    auto& wire = wire_[idx(bus)];
    QByteArray& frame = assembling_[idx(bus)];
    for (int i = 0; i < text.size(); ++i) {
        // Character i ends after i+1 character times, e.g. wireTimeUs(1)=261, wireTimeUs(3)=782,
        // so the third character is stamped startUs+782.
        const std::int64_t endUs = startUs + wireTimeUs(i + 1);
        const char c = text[i];
        // The PC's own writes pass false: devices still hear and answer them, but nothing of the
        // text reaches the PC's wire.
        if (heardByPc)
            wire.emplace(endUs, c);
        // A '[' restarts assembly and drops any unfinished frame; characters before the first '['
        // are ignored.
        if (c == '[')
            frame = "[";
        else if (!frame.isEmpty())
            frame += c;
        // A ']' with no '[' before it leaves frame empty and is not delivered; a complete frame
        // reaches the devices at the end time of its ']'.
        if (c == ']' && !frame.isEmpty()) {
            deliver(bus, frame, endUs);
            frame.clear();
        }
        if (frame.size() > 512)  // nothing on these buses is that long
            frame.clear();
    }
}

void SimInstallation::deliver(BusChannel bus, const QByteArray& frame, std::int64_t endUs)
{
    auto& wire = wire_[idx(bus)];
    for (auto& d : devices_) {
        if (d->bus() != bus)
            continue;
        // A device that does not answer returns an empty reply.
        const auto reply = d->hear(frame, endUs);
        if (!reply)
            continue;
        const std::int64_t start = endUs + reply->delayUs;
        const auto size = reply->text.size();
        for (int i = 0; i < size; ++i)
            wire.emplace(start + wireTimeUs(reply->burst ? size : i + 1), reply->text[i]);
    }
}

void SimInstallation::runMasters(std::int64_t nowUs, bool captureMode)
{
    for (auto& m : masters_) {
        const std::int64_t period = std::int64_t(m->periodMs) * 1000;
        const bool active = m->talking && !m->frames.empty() && (captureMode || !m->onlyInCaptureMode);
        if (!active) {
            // A silent master picks up on its own beat, without a backlog.
            if (m->nextUs <= nowUs)
                m->nextUs += ((nowUs - m->nextUs) / period + 1) * period;
            continue;
        }
        // After a long unheard gap (the port closed) a master resumes on its
        // beat instead of sending the whole backlog at once.
        constexpr std::int64_t LongGapUs = 10 * 1000000;
        if (m->nextUs + LongGapUs < nowUs)
            m->nextUs += ((nowUs - m->nextUs) / period) * period;
        while (m->nextUs <= nowUs) {
            // The frame is stamped at its beat, not at nowUs, so late calls keep the wire timing
            // on schedule.
            transmit(m->bus, m->frames[m->nextFrame], m->nextUs, true);
            m->nextFrame = (m->nextFrame + 1) % m->frames.size();
            m->nextUs += period;
        }
    }
}

std::int64_t SimInstallation::nextEventUs(BusChannel bus, bool captureMode) const
{
    // The maximum means nothing pending; a caller taking a minimum with a deadline then just waits
    // for the deadline.
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    const auto& wire = wire_[idx(bus)];
    if (!wire.empty())
        next = wire.begin()->first;
    // Masters on every bus are counted, so a master on the other bus also sets the next event.
    for (const auto& m : masters_)
        if (m->talking && !m->frames.empty() && (captureMode || !m->onlyInCaptureMode) && m->nextUs < next)
            next = m->nextUs;
    return next;
}

std::vector<std::pair<std::int64_t, char>> SimInstallation::takeArrived(BusChannel bus, std::int64_t nowUs)
{
    auto& wire = wire_[idx(bus)];
    // upper_bound includes characters stamped exactly nowUs; they come out in time order.
    auto end = wire.upper_bound(nowUs);
    std::vector<std::pair<std::int64_t, char>> out(wire.begin(), end);
    wire.erase(wire.begin(), end);
    return out;
}

} // namespace qndt::sim
