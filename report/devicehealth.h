#pragma once

// How each device in a scan has been answering: polls, failures and reply
// times, kept per device from the scan cycles.

#include "scanengine.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace qndt {

// "Station", "Dimmer", ... and the bus a kind lives on (a station: the device bus).
QString DeviceKindName(DeviceKind c);
QString DeviceBusName(DeviceKind c);

struct DeviceId {
    DeviceKind kind;
    int address;
    bool operator<(const DeviceId& o) const
    {
        return kind != o.kind ? kind < o.kind : address < o.address;
    }
};

struct HealthRecord {
    std::int64_t polls = 0;
    std::int64_t failures = 0;
    std::int64_t replies = 0;  // polls - failures
    std::int64_t lastUs = 0;
    std::int64_t minUs = 0;
    std::int64_t maxUs = 0;
    std::int64_t sumUs = 0;

    double failureRate() const { return polls ? double(failures) / double(polls) : 0.0; }
    double meanUs() const { return replies ? double(sumUs) / double(replies) : 0.0; }
    // One poll: answered with replyUs from request to last reply character,
    // or failed.
    void record(bool ok, std::int64_t replyUs);
    // Adds another device's record: polls and failures summed, reply times
    // pooled (lastUs is left alone).
    void add(const HealthRecord& o);
};

class DeviceHealth {
public:
    // One poll of a device: answered with replyUs from request to last reply
    // character, or failed.
    void record(DeviceId id, bool ok, std::int64_t replyUs);
    void clear() { records_.clear(); }
    // nullptr for a device never polled since the last clearing.
    const HealthRecord* find(DeviceId id) const;
    // Every device polled since the last clearing, pooled.
    HealthRecord total() const;

    // "polls 1,204, failed 3 (0.25 %), reply 2.1 / 2.4 / 6.8 ms min / mean / max"
    QString summary(DeviceId id) const;

private:
    std::map<DeviceId, HealthRecord> records_;
};

} // namespace qndt
