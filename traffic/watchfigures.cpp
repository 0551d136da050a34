/*
 * Sorts turnaround times into fixed buckets, orders the keys of the per-address figures, and gives
 * the label text for buses and request kinds.
 */
#include "watchfigures.h"

#include <algorithm>
#include <tuple>

namespace qndt {

void TurnaroundTimes::observe(std::int64_t ms)
{
    const double seconds = double(ms) / 1000.0;
    // The first bound not below the time picks the bucket, so a time equal to a bound counts under
    // it: 25 ms gives 0.025, index 5; anything above 0.75 s gives index 13, the last slot.
    const auto bound = std::lower_bound(TurnaroundBoundsSeconds.begin(), TurnaroundBoundsSeconds.end(), seconds);
    ++counts[std::size_t(bound - TurnaroundBoundsSeconds.begin())];
    ++count;
    // A negative time is still counted and bucketed (index 0) but adds nothing to the sum.
    sumMs += std::uint64_t(std::max<std::int64_t>(0, ms));
}

bool AddressKey::operator<(const AddressKey& other) const
{
    // Compares bus first, then address, then kind, so a map iterates each bus's entries together.
    return std::tie(bus, address, kind) < std::tie(other.bus, other.address, other.kind);
}

QString BusLabel(BusChannel bus)
{
    // Every bus other than Blue is labeled "panel".
    return bus == BusChannel::Blue ? QStringLiteral("device") : QStringLiteral("panel");
}

QString RequestKindLabel(RequestKind kind)
{
    switch (kind) {
    case RequestKind::StationStatus: return QStringLiteral("station_status");
    case RequestKind::StationType: return QStringLiteral("station_type");
    case RequestKind::StationG3Type: return QStringLiteral("station_g3_type");
    case RequestKind::StationSetType: return QStringLiteral("station_set_type");
    case RequestKind::StationG3Key: return QStringLiteral("station_g3_key");
    case RequestKind::StationG3SetType: return QStringLiteral("station_g3_set_type");
    case RequestKind::Dimmer: return QStringLiteral("dimmer_levels");
    case RequestKind::Motor: return QStringLiteral("motor_commands");
    case RequestKind::Relay: return QStringLiteral("relay_command");
    case RequestKind::PanelPoll: return QStringLiteral("panel_poll");
    case RequestKind::PanelStatus: return QStringLiteral("panel_status");
    case RequestKind::PanelRelay: return QStringLiteral("panel_relay");
    }
    // A value outside the listed kinds gets an empty label.
    return {};
}

} // namespace qndt
