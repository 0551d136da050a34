#pragma once

// What goes on the wire during discovery and the scan cycles, written once
// for the scan windows and the command line: which addresses, in which order,
// with which values. Presentation and accounting are the caller's, through
// the hooks.

#include <array>
#include <cstdint>
#include <functional>

namespace qndt {

class modQNDT;

// The scan windows run one cycle per tick of a timer with this interval, and
// stop polling once this many cycles have run until the totals are cleared.
constexpr int ScanCycleIntervalMs = 10;
constexpr std::int32_t ScanCycleLimit = 100000000;

// What answers at an address: stations answer on both buses, dimmers, motor
// controllers and relay devices on the device bus, panels on the panel bus.
enum class DeviceKind { Station, Dimmer, Motor, Relay, Panel };

// ---------------------------------------------------------------- device bus

// The kinds on the device bus, in scan order; each indexes LocalFound.
inline constexpr std::array<DeviceKind, 4> LocalKinds {DeviceKind::Station, DeviceKind::Dimmer, DeviceKind::Motor,
                                                       DeviceKind::Relay};
constexpr int LocalSlots(DeviceKind kind)
{
    return kind == DeviceKind::Station ? 64 : kind == DeviceKind::Motor ? 8 : 16;
}

// What the selected device of a kind is sent. Devices not on view get the
// defaults: every pilot lit, full level, no motor or relay command.
struct LocalValues {
    std::int16_t pilots = 255;
    std::array<std::int16_t, 4> levels {255, 255, 255, 255};
    std::array<std::int32_t, 4> motor {};
    std::int16_t relay = 0;
};

// Discovery probe and cycle poll of one device at node (1-based address).
bool LocalPoll(modQNDT& mod, DeviceKind kind, std::int16_t node, const LocalValues& values = {});

// found[kind] points at LocalSlots(kind) flags (non-zero = in the scan).
using LocalFound = std::array<std::int16_t*, 4>;

struct LocalHooks {
    std::function<void(DeviceKind, int slot)> probing;       // discovery, before the probe
    std::function<void(DeviceKind, int slot, bool ok)> done;  // after a probe or a poll
    // Cycle only: the device of this kind on view (slot), or -1.
    std::function<int(DeviceKind)> onView;
    // Cycle only: the values for the device on view, taken when it is polled.
    std::function<LocalValues(DeviceKind)> takeValues;
    // Discovery only: asked before each probe; true ends the discovery there,
    // the addresses not yet probed keeping their flags.
    std::function<bool()> stop;
};

// Every discovery and cycle ends at a transaction that failed because the
// port was lost (mod.PortLost()): that failure says nothing about the device.
// A cycle then reports nothing for it; a discovery leaves its found flag as
// it was and reports it with done(kind, slot, flag), so its label shows what
// it showed before.

// What a polling window calls before and after each cycle: true when the port
// is lost, and then, if it is still polling, stop (the window's own Stop) runs.
bool StopOnLostPort(const modQNDT& mod, bool polling, const std::function<void()>& stop);

// Stations, dimmers, motors, relays; addresses ascending. Sets the found flags.
void LocalDiscover(modQNDT& mod, const LocalFound& found, const LocalHooks& hooks);
// One transaction per found device, in discovery order.
void LocalCycle(modQNDT& mod, const LocalFound& found, const LocalHooks& hooks);

// ---------------------------------------------------------------- confirmation

// Replies carry no address, so a reply that comes after its window can be
// taken for the next address's. Whatever lists what a discovery found asks
// each address once more: only an address that answers inside its window on
// a quiet line is a device there. The quiet is longer than any probe's reply
// window (and than the late replies seen from real devices).
constexpr int ConfirmQuietMs = 100;
// A line that never falls quiet for that long is asked all the same after this.
constexpr int ConfirmQuietLimitMs = 1000;

// Asks one address after another. The line is let fall quiet before the
// first question on each bus and after every question that got no good
// reply: only a question left unanswered can have a late reply on its way,
// so a good reply lets the next question go at once.
class Confirmer {
public:
    explicit Confirmer(modQNDT& mod) : mod_(mod) {}
    // True when the device of kind at node answered inside its window. Panels
    // get the short poll, everything else the discovery's probe.
    bool operator()(DeviceKind kind, std::int16_t node);

private:
    modQNDT& mod_;
    std::array<bool, 2> settled_ {};  // per bus: the last question there was answered well
};

// What a listing calls an address that answered only late or out of turn.
inline constexpr const char* UnconfirmedWords = "answered late or at another address's turn";

// ---------------------------------------------------------------- panel bus

constexpr int NetworkSlots = 254;  // addresses 01 to FE

// Relay command codes kept per relay of the panel on view.
constexpr std::int16_t RelayCmdNone = 0;
constexpr std::int16_t RelayCmdOn = 1;
constexpr std::int16_t RelayCmdOff = 2;

struct NetworkFound {
    std::int16_t* panels;    // NetworkSlots flags
    std::int16_t* stations;  // NetworkSlots flags
};

struct NetworkHooks {
    std::function<void(DeviceKind, int slot)> probing;
    // After a probe, or a counted poll; onView tells whether the node was on view.
    std::function<void(DeviceKind, int slot, bool ok, bool onView)> done;
    // Cycle only: the panel on view (slot) or -1; the station on view likewise.
    int panelOnView = -1;
    int stationOnView = -1;
    // Cycle only: the pilot pattern for the station on view.
    std::function<std::int16_t()> pilots;
    // Discovery only: as LocalHooks::stop.
    std::function<bool()> stop;
};

// Every panel address with the short poll, then every station address with
// all pilots lit. Clears the pending relay commands first.
void NetworkDiscover(modQNDT& mod, const NetworkFound& found, const NetworkHooks& hooks);
// Panels, then stations. The panel on view is read with the status request,
// unless a relay command is pending: then the lowest one goes out instead.
// Answered, that panel is neither counted nor shown in this cycle; not
// answered, it is a failed poll like any other.
void NetworkCycle(modQNDT& mod, const NetworkFound& found, const NetworkHooks& hooks);

} // namespace qndt
