/*
 * Parses device-bus and panel-bus frames, checks their checksums, and plays each simulated
 * device's side of an exchange. Every frame goes through SimDevice::hear, which first lets animate
 * move the inputs, then asks the subclass's answer whether the frame is its own. It logs accepted
 * frames in heard and then bends the reply text and delay according to faults. Each answer parses
 * the frame, filters on class, node and command, updates the device's public state, and builds the
 * reply with deviceReply or the panel checksum.
 */
#include "simdevices.h"

#include "hexcodec.h"
#include "stationtypes.h"

namespace qndt::sim {

namespace {

// Only digits and uppercase A to F pass, so lowercase hex makes a frame invalid; an empty text
// passes.
bool allHex(const QByteArray& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

// Layout by index: class at 1, node at 2 and 3, command at 4, data from 5 up to the checksum at
// size-3. "[2017FF" plus checksum plus "]" is 10 characters, giving data "FF" (size-8 = 2); a
// frame of exactly 8 carries empty data.
std::optional<DeviceFrame> parseDeviceFrame(const QByteArray& frame)
{
    // "[" class node(2) command checksum(2) "]" at the least.
    if (frame.size() < 8 || frame.front() != '[' || frame.back() != ']')
        return std::nullopt;
    const QByteArray sum = frame.mid(frame.size() - 3, 2);
    // The checksum covers everything before it, the opening bracket included.
    if (!allHex(sum) || HexByteVal(sum) != DeviceChecksum(frame.left(frame.size() - 3)))
        return std::nullopt;
    // Class and command characters are taken as they come; only the node must be hex.
    const QByteArray node = frame.mid(2, 2);
    if (!allHex(node))
        return std::nullopt;
    return DeviceFrame {frame[1], HexByteVal(node), frame[4], frame.mid(5, frame.size() - 8)};
}

std::optional<PanelFrame> parsePanelFrame(const QByteArray& frame)
{
    // "[" checksum(2) node(2) command "]"
    if (frame.size() < 7 || frame.front() != '[' || frame.back() != ']')
        return std::nullopt;
    const QByteArray sum = frame.mid(1, 2);
    const QByteArray body = frame.mid(3);
    // The panel checksum covers the body from the node through the closing bracket. The command is
    // what lies between node and bracket, at least one character given the minimum size of 7.
    if (!allHex(sum) || HexByteVal(sum) != PanelChecksum(body) || !allHex(body.left(2)))
        return std::nullopt;
    return PanelFrame {HexByteVal(body.left(2)), body.mid(2, body.size() - 3)};
}

QByteArray deviceReply(const QByteArray& data)
{
    // Same checksum span parseDeviceFrame checks, so a reply parses back with it.
    const QByteArray text = "[" + data;
    return text + Hex2(DeviceChecksum(text)) + "]";
}

std::optional<SimDevice::Reply> SimDevice::hear(const QByteArray& frame, std::int64_t nowUs)
{
    // Checked before animate, so an absent device's inputs do not move.
    if (faults.absent)
        return std::nullopt;
    // Runs for every frame heard, including those answer then rejects.
    if (animate)
        animate(*this, nowUs);
    std::optional<Answer> a = answer(frame);
    if (!a)
        return std::nullopt;
    remember(heard, frame, historyLimit);
    // A mute device still logs the frame in heard, so tests can see it was addressed.
    if (faults.mute)
        return std::nullopt;

    QByteArray text = a->text;
    // XOR with 0x5A always changes the checksum; a one-character reply becomes "<" instead.
    if (faults.badChecksum) {
        switch (a->dialect) {
        case Dialect::Device: {
            const int p = text.size() - 3;
            text.replace(p, 2, Hex2(HexByteVal(text.mid(p, 2)) ^ 0x5A));
            break;
        }
        case Dialect::Panel: text.replace(1, 2, Hex2(HexByteVal(text.mid(1, 2)) ^ 0x5A)); break;
        case Dialect::Char: text = "<"; break;
        }
    }
    if (faults.extraChars)
        text += faults.extraText;
    if (faults.noise)
        text.prepend(QByteArray("\xFF\x00\x7E", 3));
    std::int64_t delay = turnaroundUs;
    if (faults.late)
        delay += std::int64_t(faults.lateMs) * 1000;
    return Reply {text, delay, burst};
}

int SimStation::furtherAddress(int address) const
{
    if (!answersFurtherAddresses || !g3Type)
        return 0;
    // The offset wraps past 255: node FF with k = 1 matches address 00.
    const int occupied = stationtypes::G3FurtherAddresses(*g3Type);
    for (int k = 1; k <= occupied; ++k)
        if (((node + k) & 255) == address)
            return k;
    return 0;
}

std::optional<SimDevice::Answer> SimStation::answer(const QByteArray& frame)
{
    const auto f = parseDeviceFrame(frame);
    if (!f || f->deviceClass != '2')
        return std::nullopt;
    if (f->node != node) {
        // A further address answers status polls only.
        const int k = furtherAddress(f->node);
        if (k == 0 || f->command != '7' || f->data.size() != 2)
            return std::nullopt;
        // Returns before g3Armed_ is touched, so a poll at a further address does not disarm frame
        // B.
        furtherPilots[std::size_t(k - 1)] = HexByteVal(f->data);
        return Answer {deviceReply("00" + Hex2(furtherInputs[std::size_t(k - 1)])), Dialect::Device};
    }
    // Read, then cleared, so any frame for this node disarms; only a valid frame A re-arms.
    const bool armed = g3Armed_;
    g3Armed_ = false;
    switch (f->command) {
    case '7':  // status: pilot pattern in, two data bytes out
        if (f->data.size() != 2)
            return std::nullopt;
        pilots = HexByteVal(f->data);
        ++statusPolls;
        return Answer {deviceReply(Hex2(data1) + Hex2(data2)), Dialect::Device};
    case '0':  // standard type query, answered only at the test address 00
        if (!standardType || node != 0 || !f->data.isEmpty())
            return std::nullopt;
        return Answer {deviceReply(Hex2(*standardType)), Dialect::Device};
    case '8':  // G3 type query
        if (!g3Type || !f->data.isEmpty())
            return std::nullopt;
        return Answer {deviceReply(Hex2(*g3Type) + Hex2(g3Revision)), Dialect::Device};
    case '4':  // standard configuration "*" + digit: the new type code, revision kept
        if (!standardType || f->data.size() != 2 || f->data[0] != '*' || !allHex(f->data.mid(1)))
            return std::nullopt;
        remember(configurations, frame, historyLimit);
        // Type 0x61 with data "*3" becomes 0x31, keeping revision 1.
        standardType = std::uint8_t((HexByteVal(f->data.mid(1)) << 4) | (*standardType & 15));
        return std::nullopt;
    case 'A':  // G3 configuration, frame A: address complement arms frame B
        // Node 20 needs data "DF", its complement to 255.
        if (!g3Type || f->data.size() != 2 || !allHex(f->data) || HexByteVal(f->data) != 255 - node)
            return std::nullopt;
        remember(configurations, frame, historyLimit);
        g3Armed_ = true;
        return Answer {deviceReply(Hex2(node)), Dialect::Device};
    case 'B':  // G3 configuration, frame B right after frame A: the new type code
        if (!g3Type || !armed || f->data.size() != 2 || !allHex(f->data))
            return std::nullopt;
        remember(configurations, frame, historyLimit);
        // Changing the type also changes which further addresses furtherAddress accepts.
        g3Type = std::uint8_t(HexByteVal(f->data));
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<SimDevice::Answer> SimDimmer::answer(const QByteArray& frame)
{
    const auto f = parseDeviceFrame(frame);
    if (!f || f->deviceClass != 'A' || f->node != node || f->command != '5' || f->data.size() != 16)
        return std::nullopt;
    QByteArray data;
    // Data is four groups of four hex characters; only the first two of each group are read as the
    // level, and the reply echoes the four levels.
    for (int j = 0; j < 4; ++j) {
        levels[std::size_t(j)] = HexByteVal(f->data.mid(4 * j, 2));
        data += Hex2(levels[std::size_t(j)]);
    }
    return Answer {deviceReply(data), Dialect::Device};
}

std::optional<SimDevice::Answer> SimMotor::answer(const QByteArray& frame)
{
    const auto f = parseDeviceFrame(frame);
    if (!f || f->deviceClass != 'B' || f->node != node || f->command != '4' || f->data.size() != 16)
        return std::nullopt;
    std::array<int, 4> c {};
    for (int j = 0; j < 4; ++j)
        c[std::size_t(j)] = HexByteVal(f->data.mid(4 * j, 2)) * 256 + HexByteVal(f->data.mid(4 * j + 2, 2));
    remember(commands, c, historyLimit);
    return Answer {deviceReply("00"), Dialect::Device};
}

std::optional<SimDevice::Answer> SimRelayDevice::answer(const QByteArray& frame)
{
    const auto f = parseDeviceFrame(frame);
    if (!f || f->deviceClass != '9' || f->node != node || f->command != '5' || f->data.size() != 2)
        return std::nullopt;
    const int mask = HexByteVal(f->data);
    remember(commands, mask, historyLimit);
    // Off is applied before on, so a mask with both bits of a relay set ("03" for relay 1) leaves
    // it on. Mask 05 clears state bits 0 and 1.
    for (int k = 0; k < 4; ++k) {
        if (mask & (1 << (2 * k)))
            state = std::uint8_t(state & ~(1 << k));
        if (mask & (1 << (2 * k + 1)))
            state = std::uint8_t(state | (1 << k));
    }
    return Answer {deviceReply(Hex2(state)), Dialect::Device};
}

std::optional<SimDevice::Answer> SimPanel::answer(const QByteArray& frame)
{
    const auto f = parsePanelFrame(frame);
    if (!f || f->node != node)
        return std::nullopt;
    if (f->command == "A")
        return Answer {QByteArray(1, pollReply), Dialect::Char};
    if (f->command == "25") {
        QByteArray body;
        // Relay 8k+b goes to bit b of status byte k; the eight extraData bytes follow.
        for (int k = 0; k < 8; ++k) {
            int byte = 0;
            for (int b = 0; b < 8; ++b)
                byte |= relays[std::size_t(8 * k + b)] ? (1 << b) : 0;
            body += Hex2(byte);
        }
        for (std::uint8_t b : extraData)
            body += Hex2(b);
        body += "]";
        return Answer {"[" + Hex2(PanelChecksum(body)) + body, Dialect::Panel};
    }
    // "10" relay(2) state(decimal) "1"
    if (f->command.size() >= 6 && f->command.startsWith("10") && f->command.endsWith("1")) {
        // "100A11" switches relay 10 (hex 0A) on, since the text between relay and trailing "1"
        // must be exactly "0" or "1".
        const int relay = HexByteVal(f->command.mid(2, 2));
        const QByteArray state = f->command.mid(4, f->command.size() - 5);
        if (relay < 64 && (state == "0" || state == "1")) {
            relays[std::size_t(relay)] = state == "1";
            // The acknowledgement is an empty body, just the bracket with its checksum.
            return Answer {"[" + Hex2(PanelChecksum("]")) + "]", Dialect::Panel};
        }
    }
    return std::nullopt;
}

} // namespace qndt::sim
