/*
 * Gathers each device's poll outcomes and reply times, keyed by kind and address, and turns them
 * into names and one-line summaries. DeviceHealth::record creates a device's record on its first
 * poll and passes the outcome to HealthRecord::record. total pools every record through
 * HealthRecord::add. summary formats one record in the current locale.
 */
#include "devicehealth.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace qndt {

QString DeviceKindName(DeviceKind c)
{
    // Any value outside the five enumerators falls through to the empty string below.
    switch (c) {
    case DeviceKind::Station: return QStringLiteral("Station");
    case DeviceKind::Dimmer: return QStringLiteral("Dimmer");
    case DeviceKind::Motor: return QStringLiteral("Motor controller");
    case DeviceKind::Relay: return QStringLiteral("Relay device");
    case DeviceKind::Panel: return QStringLiteral("Panel");
    }
    return {};
}

QString DeviceBusName(DeviceKind c)
{
    // Only Panel is on the panel bus; every other kind, Station included, gets the device bus
    // name.
    return c == DeviceKind::Panel ? QStringLiteral("Brown Channel (Panels)")
                                   : QStringLiteral("Blue Channel (Pallix Devices)");
}

void HealthRecord::add(const HealthRecord& o)
{
    // Min and max are pooled only when the other record has replies, since otherwise its minUs and
    // maxUs are zero defaults. If this record has no replies yet, the other's values are taken as
    // they are instead of being compared with zero.
    if (o.replies) {
        minUs = replies ? std::min(minUs, o.minUs) : o.minUs;
        maxUs = replies ? std::max(maxUs, o.maxUs) : o.maxUs;
    }
    polls += o.polls;
    failures += o.failures;
    replies += o.replies;
    sumUs += o.sumUs;
}

void HealthRecord::record(bool ok, std::int64_t replyUs)
{
    // A scan left running for years still counts sensibly: stop at the limit.
    if (polls == std::numeric_limits<std::int64_t>::max())
        return;
    ++polls;
    // A failure counts as a poll but leaves every reply time untouched.
    if (!ok) {
        ++failures;
        return;
    }
    // A negative reply time is clamped to zero, so min and the sum never fall below zero.
    replyUs = std::max<std::int64_t>(replyUs, 0);
    lastUs = replyUs;
    // The first reply seeds min and max; otherwise the zero defaults would pin min at 0.
    minUs = replies ? std::min(minUs, replyUs) : replyUs;
    maxUs = replies ? std::max(maxUs, replyUs) : replyUs;
    ++replies;
    sumUs += replyUs;
}

void DeviceHealth::record(DeviceId id, bool ok, std::int64_t replyUs)
{
    // operator[] default-constructs a record on a device's first poll, so find returns that record
    // from then on.
    records_[id].record(ok, replyUs);
}

const HealthRecord* DeviceHealth::find(DeviceId id) const
{
    const auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
}

HealthRecord DeviceHealth::total() const
{
    // Starts with no replies, so add seeds min and max from the first device that answered.
    HealthRecord sum;
    for (const auto& entry : records_)
        sum.add(entry.second);
    return sum;
}

QString DeviceHealth::summary(DeviceId id) const
{
    const QLocale locale;
    const HealthRecord* r = find(id);
    if (!r)
        return QStringLiteral("not polled since the totals were cleared");
    QString text = QStringLiteral("polls %1, failed %2 (%3 %)")
                       .arg(locale.toString(qlonglong(r->polls)), locale.toString(qlonglong(r->failures)),
                            locale.toString(100.0 * r->failureRate(), 'f', 2));
    // A device that never answered gets no min, mean or max, since these would read as zero.
    if (!r->replies)
        return text + QStringLiteral(", no reply");
    // Microseconds to milliseconds with one decimal: 6,800 us shows as 6.8.
    auto ms = [&](double us) { return locale.toString(us / 1000.0, 'f', 1); };
    return text + QStringLiteral(", reply %1 / %2 / %3 ms min / mean / max")
                      .arg(ms(double(r->minUs)), ms(r->meanUs()), ms(double(r->maxUs)));
}

} // namespace qndt
