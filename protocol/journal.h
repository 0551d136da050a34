#pragma once

// The journal of exchanges: every request the module puts on the line and
// what came back, kept for whoever wants to look (the traffic window, the
// command line's --trace and send). Recording copies a few dozen bytes into
// a ring that is allocated once; nothing is formatted until somebody reads.

#include "buschannel.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace qndt {

// How an exchange went, as the tool judged it.
enum class Verdict : std::uint8_t {
    Good,
    NoReply,          // nothing arrived in the window (or after it, before the next request)
    Short,            // fewer characters than awaited, and the rest never came
    Late,             // complete, but only at or after the window's end
    FailedCheck,      // complete and in time, but not framed or its checksum wrong
    WrongAnswerChar,  // a panel answered its poll with a character no panel sends
    NothingReadBack,  // a frame after which nothing is awaited (configuration)
    PortLost,         // the port went away: says nothing about the device
};

// One request and its reply. Fixed size: a reply of any length is kept up to
// ReplyCap characters, a request up to RequestCap; the counts say how many
// there were.
struct Exchange {
    static constexpr int RequestCap = 48;
    static constexpr int ReplyCap = 64;

    std::uint64_t seq = 0;        // 1 for the first exchange the journal ever took
    std::int64_t sentUs = 0;      // clock time the request was handed to the port
    // From sentUs to the arrival of the last awaited reply character; -1 when
    // the awaited characters never all came.
    std::int64_t replyUs = -1;
    std::int64_t lateByUs = 0;    // Late: how long after the window's end
    std::uint32_t requestChars = 0;
    // Every reply character heard (after the request left the wire, until
    // the next request), kept or not.
    std::uint32_t replyChars = 0;
    // Characters that arrived before the request had left the wire: no part
    // of this reply (they are the previous exchange's, when on its bus).
    std::uint16_t earlyChars = 0;
    std::int16_t expectedLength = 0;  // 0 when nothing is awaited
    std::int16_t windowMs = 0;
    BusChannel bus = BusChannel::Blue;
    Verdict verdict = Verdict::NoReply;
    char request[RequestCap] {};
    char reply[ReplyCap] {};
    std::int32_t arrivalUs[ReplyCap] {};  // of each kept reply character, after sentUs

    QByteArray requestText() const { return QByteArray(request, int(std::min<std::uint32_t>(requestChars, RequestCap))); }
    bool requestCut() const { return requestChars > std::uint32_t(RequestCap); }
    int replyKept() const { return int(std::min<std::uint32_t>(replyChars, ReplyCap)); }
    QByteArray replyText() const { return QByteArray(reply, replyKept()); }
    bool replyCut() const { return replyChars > std::uint32_t(ReplyCap); }
    // Anything but a good reply, or a frame after which none was awaited.
    bool failed() const { return verdict != Verdict::Good && verdict != Verdict::NothingReadBack; }

    // Characters heard after the judgement, with their clock arrival times:
    // the rest of a reply that came too late, or extra characters. A reply
    // that thereby becomes complete is late, by as much as its last awaited
    // character was.
    void addReply(const char* chars, int n, const std::int64_t* arrivalsUs);
};

class Journal {
public:
    static constexpr std::size_t Capacity = 10000;

    // Reading. Sequence numbers of the oldest and newest exchange held; both
    // 0 while none is.
    std::uint64_t firstSeq() const { return last_ == 0 ? 0 : last_ > Capacity ? last_ - Capacity + 1 : 1; }
    std::uint64_t lastSeq() const { return last_; }
    // The exchange, while held; nullptr once it has gone out of the journal.
    const Exchange* at(std::uint64_t seq) const;
    // Exchanges up to this one will not change any more. The newest ones
    // may, while late characters of theirs can still arrive.
    std::uint64_t settledSeq() const { return settled_; }
    // Called after every exchange taken in; one observer at a time (empty
    // to stop). Nobody looking costs one test of an empty function.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // Recording, by the module. begin() fills the next slot, which stays out
    // of reach of readers until commit().
    Exchange& begin(BusChannel bus, const QByteArray& request, std::int64_t sentUs, int expectedLength,
                    int windowMs);
    void commit();
    Exchange* atMutable(std::uint64_t seq) { return const_cast<Exchange*>(at(seq)); }
    // Everything held is final: the command that recorded it is done.
    void settleAll() { settled_ = last_; }

private:
    Exchange& slot(std::uint64_t seq) { return ring_[std::size_t(seq % ring_.size())]; }

    // One slot more than is held: the one being filled.
    std::vector<Exchange> ring_;
    std::uint64_t last_ = 0;
    std::uint64_t settled_ = 0;
    std::function<void()> observer_;
};

} // namespace qndt
