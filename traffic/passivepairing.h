#pragma once

#include "framedecoder.h"
#include "rxcapture.h"
#include "watchfigures.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace qndt {

// Listens to a bus another master polls and pairs each request heard with its
// reply, or with none: a reply is the frame after its request, if it ended
// within the request's reply window (measured, as near as a listener can to
// how the master measures it, from the request's first character to the
// reply's last). Its turnaround runs from the request's last character to the
// reply's last. Frames are taken
// as the capture completes them, when the next one begins. Counts into the
// figures it is given; sends nothing.
class PassivePairing {
public:
    // wallAnchorMs: wall time (UTC, ms since the epoch) at clock time 0.
    PassivePairing(WatchFigures& figures, std::int64_t wallAnchorMs);
    PassivePairing(const PassivePairing&) = delete;
    PassivePairing& operator=(const PassivePairing&) = delete;

    // Characters as capture mode receives them, heard at clock time nowMs on bus.
    void take(const QByteArray& text, std::int64_t nowMs, BusChannel bus);
    // The port was lost or closed: what was half heard is dropped, and the
    // first frame heard after this starts afresh.
    void restart();

private:
    // Times of one entry's characters that the capture does not keep.
    struct EntryTimes {
        std::optional<std::int64_t> closedMs;  // its first "]"
        std::optional<std::int64_t> afterMs;   // the first character after that
    };
    struct Pending {
        AddressKey key;
        std::int64_t startMs;  // the request's first character
        std::int64_t endMs;    // and its last
        int windowMs;
    };

    void completed(const RxRecord& record);
    // Whether the frame settled the pending request (as its reply, or by
    // coming too late to be one).
    bool settlePending(const RxRecord& record, const DecodedFrame& d);
    void countRequest(const RxRecord& record, const DecodedFrame& d);
    void countReply(AddressFigures& f, std::int64_t requestEndMs, std::int64_t endMs, bool good);

    WatchFigures& figures_;
    std::int64_t wallAnchorMs_;
    std::optional<RxCapture> rx_;
    EntryTimes assembling_;
    EntryTimes completing_;
    std::optional<HeardFrame> previous_;
    std::optional<Pending> pending_;
};

} // namespace qndt
