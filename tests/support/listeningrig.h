#pragma once

#include "clock.h"
#include "passivepairing.h"
#include "simlink.h"

#include <QByteArray>

#include <vector>

namespace qndt::test {

// A PC that only listens to a simulated installation on a virtual clock, in
// capture mode, every character going to the pairing as it arrives.
struct ListeningRig {
    static constexpr std::int64_t WallAnchorMs = 1714564800000;  // 2024-05-01T12:00:00.000Z

    VirtualClock clock;
    sim::SimInstallation inst;
    sim::SimLink link {clock, inst};
    WatchFigures figures;
    PassivePairing pairing {figures, WallAnchorMs};
    BusChannel channel;

    explicit ListeningRig(BusChannel bus = BusChannel::Blue) : channel(bus)
    {
        link.open();
        link.setReadLength(1);
        link.setReceiveThreshold(1);
        link.setDtr(bus == BusChannel::Brown);
        link.setReceiveHandler([this] {
            const QByteArray ch = link.read();
            pairing.take(ch, link.lastReadArrivalUs() / 1000, channel);
        });
    }

    sim::Bus simBus() const { return channel == BusChannel::Brown ? sim::Bus::Panel : sim::Bus::Device; }
    // Another master sends frames in turn, one every periodMs from startMs.
    sim::OtherMaster& master(std::vector<QByteArray> frames, int periodMs = 100, int startMs = 50)
    {
        return inst.addMaster(simBus(), periodMs, std::move(frames), std::int64_t(startMs) * 1000);
    }
    void runUntilMs(std::int64_t ms) { link.runUntil(ms * 1000); }

    AddressFigures at(int address, RequestKind kind) const
    {
        const auto it = figures.addresses.find({channel, std::uint8_t(address), kind});
        return it == figures.addresses.end() ? AddressFigures {} : it->second;
    }
    BusFigures bus() const
    {
        const auto it = figures.buses.find(channel);
        return it == figures.buses.end() ? BusFigures {} : it->second;
    }
};

} // namespace qndt::test
