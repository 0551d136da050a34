#include "passivepairing.h"

namespace qndt {

namespace {

using Kind = DecodedFrame::Kind;
using Check = DecodedFrame::Check;

} // namespace

PassivePairing::PassivePairing(WatchFigures& figures, std::int64_t wallAnchorMs)
    : figures_(figures), wallAnchorMs_(wallAnchorMs)
{
    restart();
}

void PassivePairing::restart()
{
    rx_.emplace();
    rx_->onFrame = [this](const RxRecord& r) { completed(r); };
    assembling_ = {};
    completing_ = {};
    previous_.reset();
    pending_.reset();
}

void PassivePairing::take(const QByteArray& text, std::int64_t nowMs, BusChannel bus)
{
    // One character at a time, so each one's time is known.
    for (const char c : text) {
        if (c == '[') {
            completing_ = assembling_;
            assembling_ = {};
        } else if (assembling_.closedMs && !assembling_.afterMs) {
            assembling_.afterMs = nowMs;
        } else if (c == ']' && !assembling_.closedMs) {
            assembling_.closedMs = nowMs;
        }
        rx_->take(QByteArray(1, c), nowMs, bus);
    }
}

void PassivePairing::completed(const RxRecord& record)
{
    // The first entry is whatever was on the wire when listening began.
    if (record.meta.seq == 1)
        return;
    const HeardFrame frame {record.text, record.meta.bus};
    const DecodedFrame d = decodeFrame(frame, previous_ ? &*previous_ : nullptr);
    previous_ = frame;

    BusFigures& bus = figures_.buses[record.meta.bus];
    ++bus.frames;
    bus.noiseChars += std::uint64_t(record.meta.droppedChars);
    const qsizetype end = record.text.indexOf(']');
    if (d.kind == Kind::Noise) {
        bus.noiseChars += std::uint64_t(record.text.size());
    } else if (end >= 0) {
        // A poll's answer is the one character after its frame.
        const qsizetype answer = d.answered.has_value() && end + 1 < record.text.size() ? 1 : 0;
        bus.noiseChars += std::uint64_t(record.text.size() - end - 1 - answer);
    }
    if (d.kind == Kind::Cut)
        ++bus.cutFrames;

    if (settlePending(record, d))
        return;
    if (d.kind == Kind::Request && d.request && d.node)
        countRequest(record, d);
}

bool PassivePairing::settlePending(const RxRecord& record, const DecodedFrame& d)
{
    if (!pending_)
        return false;
    const Pending p = *pending_;
    pending_.reset();
    if (record.meta.bus != p.key.bus)
        return false;  // the bus was switched: nothing can be said of it
    AddressFigures& f = figures_.addresses[p.key];
    const std::int64_t endMs = completing_.closedMs.value_or(record.meta.startMs);
    if (d.kind == Kind::Request || endMs - p.startMs >= p.windowMs) {
        ++f.missing;
        return d.kind != Kind::Request;
    }
    // Whatever else came in time is what the device sent back; only its own
    // reply with a good check is a good one.
    countReply(f, p.endMs, endMs, d.kind == Kind::Reply && d.node && d.check == Check::Good);
    return true;
}

void PassivePairing::countRequest(const RxRecord& record, const DecodedFrame& d)
{
    const bool poll = *d.request == RequestKind::PanelPoll;
    // The check of the request itself, without a poll's answer.
    const qsizetype end = record.text.indexOf(']');
    const Check own = poll ? decodeFrame({record.text.left(end + 1), record.meta.bus}).check : d.check;
    if (own != Check::Good) {
        ++figures_.buses[record.meta.bus].corruptRequests;
        return;
    }
    const AddressKey key {record.meta.bus, std::uint8_t(*d.node), *d.request};
    AddressFigures& f = figures_.addresses[key];
    ++f.requests;
    const int windowMs = requestKind(*d.request).replyWindowMs;
    const std::int64_t requestEndMs = completing_.closedMs.value_or(record.meta.startMs);
    if (poll) {
        // Answered, if at all, by one character in the poll's own entry.
        const std::optional<std::int64_t> answerMs = completing_.afterMs;
        if (!answerMs || *answerMs - record.meta.startMs >= windowMs)
            ++f.missing;
        else
            countReply(f, requestEndMs, *answerMs, d.answered.value_or(false));
    } else if (d.awaitsReply && windowMs > 0) {
        pending_ = Pending {key, record.meta.startMs, requestEndMs, windowMs};
    }
}

void PassivePairing::countReply(AddressFigures& f, std::int64_t requestEndMs, std::int64_t endMs, bool good)
{
    ++f.replies;
    if (!good)
        ++f.failedChecks;
    else
        f.lastGoodReplyWallMs = wallAnchorMs_ + endMs;
    f.turnaround.observe(endMs - requestEndMs);
}

} // namespace qndt
