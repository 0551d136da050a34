/*
 * Carries out discovery, confirmation and the scan cycles as sequences of modQNDT transactions,
 * mapping each slot i to node i+1. Discovery writes the caller's found flags, and the cycles poll
 * only slots whose flag is non-zero, so the flags must be filled before a cycle uses them. Each
 * loop stops at a failed transaction once the port is reported lost. On the panel bus,
 * mod.PnlRlyCmd is shared state: discovery clears it, and the cycle sends its lowest pending
 * command to the panel on view in place of that panel's status read.
 */
#include "scanengine.h"

#include "modQNDT.h"

namespace qndt {

namespace {
// Value written into a found flag; the cycles treat any non-zero flag as found.
constexpr std::int16_t Found = -1;
// Pilot pattern with all eight bits set, the same as the LocalValues default.
constexpr std::int16_t AllPilots = 255;

int kindIndex(DeviceKind kind) { return static_cast<int>(kind); }

// Index of the first relay whose command is above RelayCmdNone (On or Off), or -1 when none is
// pending; relay 0 goes before relay 63.
int lowestPendingRelay(const modQNDT& mod)
{
    for (int j = 0; j < 64; ++j)
        if (mod.PnlRlyCmd[std::size_t(j)] > RelayCmdNone)
            return j;
    return -1;
}
} // namespace

bool StopOnLostPort(const modQNDT& mod, bool polling, const std::function<void()>& stop)
{
    if (!mod.PortLost())
        return false;
    if (polling && stop)
        stop();
    // Reports the loss even when not polling, so the caller can still skip its cycle.
    return true;
}

bool LocalPoll(modQNDT& mod, DeviceKind kind, std::int16_t node, const LocalValues& v)
{
    switch (kind) {
    case DeviceKind::Station: return mod.QNComPXSts(node, v.pilots);
    case DeviceKind::Dimmer: return mod.QNComDim(node, v.levels[0], v.levels[1], v.levels[2], v.levels[3]);
    case DeviceKind::Motor: return mod.QNComMtr(node, v.motor[0], v.motor[1], v.motor[2], v.motor[3]);
    case DeviceKind::Relay: return mod.QNComRly(node, v.relay);
    // Falls through to false; Confirmer sends panels the panel poll instead.
    case DeviceKind::Panel: break;  // not on the device bus
    }
    return false;
}

bool Confirmer::operator()(DeviceKind kind, std::int16_t node)
{
    const bool panel = kind == DeviceKind::Panel;
    // settled_[0] tracks the device bus and settled_[1] the panel bus.
    bool& settled = settled_[panel ? 1 : 0];
    if (!settled) {
        // Quiet on the bus the question goes to: a late reply there is what is waited out.
        if (panel)
            mod_.SelectBrownChannel();
        else
            mod_.SelectBlueChannel();
        // The result is ignored: after ConfirmQuietLimitMs the question goes out even on a line
        // that never fell quiet.
        mod_.AwaitQuiet(ConfirmQuietMs, ConfirmQuietLimitMs);
    }
    // A failed question leaves settled false, so the next question on this bus waits for quiet
    // first.
    settled = panel ? mod_.QNComPnlPoll(node) : LocalPoll(mod_, kind, node);
    return settled;
}

void LocalDiscover(modQNDT& mod, const LocalFound& found, const LocalHooks& hooks)
{
    for (DeviceKind kind : LocalKinds) {
        std::int16_t* flags = found[std::size_t(kindIndex(kind))];
        for (int i = 0; i < LocalSlots(kind); ++i) {
            if (hooks.stop && hooks.stop())
                return;
            if (hooks.probing)
                hooks.probing(kind, i);
            // A probe is a poll with the values every device not on view gets.
            const bool ok = LocalPoll(mod, kind, std::int16_t(i + 1));
            // A lost port ends discovery before the flag is written, and done gets the old flag so
            // the slot keeps its earlier state.
            if (!ok && mod.PortLost()) {
                if (hooks.done)
                    hooks.done(kind, i, flags[i] != 0);
                return;
            }
            // Slot i is node i+1, so station slot 63 probes node 64.
            flags[i] = ok ? Found : 0;
            if (hooks.done)
                hooks.done(kind, i, ok);
        }
    }
}

void LocalCycle(modQNDT& mod, const LocalFound& found, const LocalHooks& hooks)
{
    for (DeviceKind kind : LocalKinds) {
        const std::int16_t* flags = found[std::size_t(kindIndex(kind))];
        for (int i = 0; i < LocalSlots(kind); ++i) {
            if (!flags[i])
                continue;
            // Only the on-view slot's values are taken, at its own poll; every other device gets
            // the LocalValues defaults.
            const bool onView = hooks.onView && hooks.onView(kind) == i;
            const LocalValues values = onView && hooks.takeValues ? hooks.takeValues(kind) : LocalValues {};
            const bool ok = LocalPoll(mod, kind, std::int16_t(i + 1), values);
            // A lost-port failure gets no done call, so the device is not counted.
            if (!ok && mod.PortLost())
                return;
            if (hooks.done)
                hooks.done(kind, i, ok);
        }
    }
}

void NetworkDiscover(modQNDT& mod, const NetworkFound& found, const NetworkHooks& hooks)
{
    // Cleared first, so no command queued before discovery goes out in a later cycle.
    mod.PnlRlyCmd.fill(RelayCmdNone);
    for (DeviceKind kind : {DeviceKind::Panel, DeviceKind::Station}) {
        std::int16_t* flags = kind == DeviceKind::Panel ? found.panels : found.stations;
        for (int i = 0; i < NetworkSlots; ++i) {
            if (hooks.stop && hooks.stop())
                return;
            if (hooks.probing)
                hooks.probing(kind, i);
            const auto node = std::int16_t(i + 1);
            // Panels get the one-character poll; stations get a status request with every pilot
            // lit.
            const bool ok = kind == DeviceKind::Panel ? mod.QNComPnlPoll(node) : mod.QNComPXSts(node, AllPilots);
            if (!ok && mod.PortLost()) {
                if (hooks.done)
                    hooks.done(kind, i, flags[i] != 0, false);
                return;
            }
            flags[i] = ok ? Found : 0;
            if (hooks.done)
                hooks.done(kind, i, ok, false);
        }
    }
}

void NetworkCycle(modQNDT& mod, const NetworkFound& found, const NetworkHooks& hooks)
{
    for (int i = 0; i < NetworkSlots; ++i) {
        if (!found.panels[i])
            continue;
        const auto node = std::int16_t(i + 1);
        const bool onView = hooks.panelOnView == i;
        if (onView) {
            const int j = lowestPendingRelay(mod);
            if (j >= 0) {
                // A switch-off is taken by the transaction itself; a switch-on
                // stays pending until the panel confirms it.
                std::int16_t& cmd = mod.PnlRlyCmd[std::size_t(j)];
                if (mod.QNComPnl(node, 1, std::int16_t(j), cmd)) {
                    // On success the command is cleared and done is skipped, so a panel that
                    // answered its relay command is not counted in this cycle.
                    cmd = RelayCmdNone;
                    continue;
                }
                if (mod.PortLost())
                    return;
                // Unanswered, the command is this panel's failed poll: a dead
                // panel must not stay "Connected" behind a pending switch-on.
                if (hooks.done)
                    hooks.done(DeviceKind::Panel, i, false, true);
                continue;
            }
        }
        // Mode 0 ignores relay and state, but state is a reference parameter, so a local variable
        // is passed.
        std::int16_t none = 0;
        const bool ok = onView ? mod.QNComPnl(node, 0, 0, none) : mod.QNComPnlPoll(node);
        if (!ok && mod.PortLost())
            return;
        if (hooks.done)
            hooks.done(DeviceKind::Panel, i, ok, onView);
    }
    for (int i = 0; i < NetworkSlots; ++i) {
        if (!found.stations[i])
            continue;
        const bool onView = hooks.stationOnView == i;
        // Only the station on view gets the caller's pattern, and only when pilots is set; all
        // other stations get every pilot lit.
        const std::int16_t pattern = onView && hooks.pilots ? hooks.pilots() : AllPilots;
        const bool ok = mod.QNComPXSts(std::int16_t(i + 1), pattern);
        if (!ok && mod.PortLost())
            return;
        if (hooks.done)
            hooks.done(DeviceKind::Station, i, ok, onView);
    }
}

} // namespace qndt
