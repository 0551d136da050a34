#pragma once

// What a watch keeps of a bus it only listens to: per address and kind of
// request, how the requests heard were answered; per bus, what else it carried.

#include "framedecoder.h"
#include "rxcapture.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace qndt {

// Upper bounds of the turnaround buckets, in seconds. The 25, 200 and 750 ms
// reply windows are bounds themselves, with finer steps below each.
inline constexpr std::array<double, 13> TurnaroundBoundsSeconds {0.0025, 0.005, 0.01, 0.015, 0.02, 0.025, 0.05,
                                                                0.1,    0.15,  0.2,  0.3,   0.5,  0.75};

struct TurnaroundTimes {
    // Per bucket, not cumulative; the last one holds what is above every bound.
    std::array<std::uint64_t, TurnaroundBoundsSeconds.size() + 1> counts {};
    std::uint64_t count = 0;
    std::uint64_t sumMs = 0;  // whole milliseconds, as the capture times them: exact for ever

    void observe(std::int64_t ms);
    double sumSeconds() const { return double(sumMs) / 1000.0; }
};

// One address asked one kind of request on one bus.
struct AddressFigures {
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;       // within the request's window, good or not
    std::uint64_t failedChecks = 0;  // of those replies, the ones that failed their check
    std::uint64_t missing = 0;       // no reply within the window (a late one is none)
    // Of every reply counted: from the request's last character heard to the
    // reply's last (a listener cannot see when the request was handed to the port).
    TurnaroundTimes turnaround;
    std::optional<std::int64_t> lastGoodReplyWallMs;  // UTC, ms since the epoch
};

struct AddressKey {
    BusChannel bus = BusChannel::Blue;
    std::uint8_t address = 0;
    RequestKind kind = RequestKind::StationStatus;

    bool operator<(const AddressKey& other) const;
};

struct BusFigures {
    std::uint64_t frames = 0;           // everything begun with "["
    std::uint64_t noiseChars = 0;       // characters that belong to no frame
    std::uint64_t cutFrames = 0;        // frames the next one began inside
    std::uint64_t corruptRequests = 0;  // requests failing their own check: no device takes them
};

// All of it. Its size is bounded by its keys (two buses, 256 addresses,
// RequestKindCount kinds), whatever the bus sends.
struct WatchFigures {
    std::map<AddressKey, AddressFigures> addresses;
    std::map<BusChannel, BusFigures> buses;
    bool portOpen = false;
    std::uint64_t portLosses = 0;
};

// Label values: "device" or "panel"; "station_status", "panel_poll" and so on.
QString BusLabel(BusChannel bus);
QString RequestKindLabel(RequestKind kind);

} // namespace qndt
