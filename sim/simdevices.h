#pragma once

#include "buschannel.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qndt::sim {

// Devices keep what they were sent for tests to inspect; a demonstration that
// runs for hours keeps only the most recent part (limit entries at most).
template <class T>
void remember(std::vector<T>& log, T value, std::size_t limit)
{
    if (limit == 0)
        return;
    if (log.size() >= limit)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t((limit + 1) / 2));
    log.push_back(std::move(value));
}

// Faults a device can be given, one switch each.
struct Faults {
    bool absent = false;       // not on the bus at all: hears nothing
    bool mute = false;         // takes requests, never answers
    bool late = false;         // answers lateMs after its turnaround
    bool badChecksum = false;  // answers with a wrong checksum
    bool extraChars = false;   // appends extraText to the reply
    bool noise = false;        // line noise (three garbage bytes) before the reply
    int lateMs = 30;
    QByteArray extraText = "5]";
};

class SimDevice {
public:
    explicit SimDevice(BusChannel bus) : bus_(bus) {}
    virtual ~SimDevice() = default;

    struct Reply {
        QByteArray text;
        std::int64_t delayUs;  // from the end of the request to the first character
        bool burst;
    };
    // A complete frame heard on the bus at nowUs; the answer, if any.
    std::optional<Reply> hear(const QByteArray& frame, std::int64_t nowUs);

    BusChannel bus() const { return bus_; }
    Faults faults;
    int turnaroundUs = 2000;
    // The whole reply reaches the PC in one piece, as through an adapter that
    // buffers; otherwise each character arrives after its own wire time.
    bool burst = false;
    std::vector<QByteArray> heard;  // every frame this device took as its own
    // How much of heard and the other logs is kept; the demonstration, which
    // nobody inspects, keeps little.
    std::size_t historyLimit = 4096;
    // Called before each answer, so a demonstration can move inputs over time.
    std::function<void(SimDevice&, std::int64_t nowUs)> animate;

protected:
    enum class Dialect { Device, Panel, Char };
    struct Answer {
        QByteArray text;
        Dialect dialect;
    };
    // nullopt when the frame is not for this device.
    virtual std::optional<Answer> answer(const QByteArray& frame) = 0;

private:
    BusChannel bus_;
};

// A device-bus frame: "[" class node command data checksum "]", checksum valid.
struct DeviceFrame {
    char deviceClass;
    int node;
    char command;
    QByteArray data;
};
std::optional<DeviceFrame> parseDeviceFrame(const QByteArray& frame);
// "[" checksum body; body = node command "]". Returns node and command text.
struct PanelFrame {
    int node;
    QByteArray command;
};
std::optional<PanelFrame> parsePanelFrame(const QByteArray& frame);
QByteArray deviceReply(const QByteArray& data);

// A switch station: status poll (pilots in, two bytes out), type queries and
// configuration frames. What the two bytes mean (input bits, on/off contact
// pairs, photocell levels) is up to whoever sets them.
class SimStation final : public SimDevice {
public:
    explicit SimStation(int node) : SimDevice(BusChannel::Blue), node(node) {}

    int node;
    std::uint8_t data1 = 0;     // photocell: 2-second level
    std::uint8_t data2 = 0;     // input bits, or the 30-second level
    int pilots = -1;            // last pilot pattern received; -1 before the first
    std::int64_t statusPolls = 0;
    // A standard station answers its type query at node 00: type code in the
    // high digit, revision in the low one.
    std::optional<std::uint8_t> standardType;
    // A G3 station answers its type query at its own address.
    std::optional<std::uint8_t> g3Type;
    std::uint8_t g3Revision = 0;
    // A G3 station whose type occupies further addresses can answer the
    // status polls there itself, one input byte per further address. Which
    // addresses follow the type, so a new type changes them.
    bool answersFurtherAddresses = false;
    std::array<std::uint8_t, 2> furtherInputs {};
    std::array<int, 2> furtherPilots {-1, -1};
    std::vector<QByteArray> configurations;  // configuration frames taken

protected:
    std::optional<Answer> answer(const QByteArray& frame) override;

private:
    // 1 or 2 when address is that far after this station's own and its type
    // occupies it; otherwise 0.
    int furtherAddress(int address) const;
    // Frame A arms frame B; any other frame for the station disarms it.
    bool g3Armed_ = false;
};

class SimDimmer final : public SimDevice {
public:
    explicit SimDimmer(int node) : SimDevice(BusChannel::Blue), node(node) {}
    int node;
    std::array<int, 4> levels {-1, -1, -1, -1};

protected:
    std::optional<Answer> answer(const QByteArray& frame) override;
};

class SimMotor final : public SimDevice {
public:
    explicit SimMotor(int node) : SimDevice(BusChannel::Blue), node(node) {}
    int node;
    std::vector<std::array<int, 4>> commands;  // one entry per poll taken

protected:
    std::optional<Answer> answer(const QByteArray& frame) override;
};

// Command mask: bit 2(k-1) switches relay k off, bit 2(k-1)+1 on.
class SimRelayDevice final : public SimDevice {
public:
    explicit SimRelayDevice(int node) : SimDevice(BusChannel::Blue), node(node) {}
    int node;
    std::uint8_t state = 0;
    std::vector<int> commands;  // every command byte received

protected:
    std::optional<Answer> answer(const QByteArray& frame) override;
};

// A lighting panel on the panel bus with 64 relays.
class SimPanel final : public SimDevice {
public:
    explicit SimPanel(int node) : SimDevice(BusChannel::Brown), node(node) { faults.lateMs = 800; }
    int node;
    char pollReply = 'A';
    std::array<bool, 64> relays {};
    std::array<std::uint8_t, 8> extraData {};  // status bytes 9 to 16

protected:
    std::optional<Answer> answer(const QByteArray& frame) override;
};

} // namespace qndt::sim
