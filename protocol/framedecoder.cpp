/*
 * Decodes one heard frame into a kind, node, meaning and checksum verdict. decodeFrame splits off
 * whatever follows the first "]" and rejects text that does not start with "[" or holds
 * unprintable characters as noise. Text with no "]" is marked cut. It then tries, in order: a
 * reply of the length the previous frame's request expects, a request the tool sends, the reply
 * shapes each bus can carry, any panel command, and finally unknown. deviceRequest (blue) and
 * panelRequest (brown) parse requests against the request table and test the checksum.
 * replyMeaning and panelRelaysText put a reply in words using the request it answers, and
 * rawFrameText escapes bytes for display.
 */
#include "framedecoder.h"

#include "hexcodec.h"
#include "requestkinds.h"

#include <QStringList>

namespace qndt {

namespace {

using Check = DecodedFrame::Check;
using Kind = DecodedFrame::Kind;

// A request heard, and what its reply will look like.
struct Request {
    std::optional<RequestKind> kind;  // none for a panel command the tool never sends
    int node;
    int replyLength;  // characters of the framed reply; 0 when none comes as a frame
    QString meaning;
    // A checksum mismatch still yields a request; this records it.
    bool checkOk;
};

// The part from "[" through the first "]", and whatever followed it.
struct Split {
    QByteArray body;
    QByteArray trailing;
};

Split split(const QByteArray& text)
{
    // "[AB]X" gives body "[AB]" and trailing "X"; text with no "]" is all body with nothing
    // trailing.
    const qsizetype end = text.indexOf(']');
    if (end < 0)
        return {text, {}};
    return {text.left(end + 1), text.mid(end + 1)};
}

// Digits on the wire are upper case.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Empty text counts as all hex, and likewise all decimal and printable below.
bool allHex(const QByteArray& text)
{
    for (char c : text)
        if (!isHex(c))
            return false;
    return true;
}

bool allDecimal(const QByteArray& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool printable(const QByteArray& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

QString hex2(int value) { return QString::fromLatin1(Hex2(value)); }
QString latin(const QByteArray& text) { return QString::fromLatin1(text); }

// "12 34 56": the data bytes of a hexadecimal text.
QString bytesOf(const QByteArray& hex)
{
    // An odd last digit is dropped: "12345" gives "12 34".
    QStringList bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes << latin(hex.mid(i, 2));
    return bytes.join(' ');
}

bool deviceSumOk(const QByteArray& body)
{
    // Device layout: two checksum digits just before "]", computed over everything before them. A
    // 10-character body has its sum at 7 and 8, computed over the first 7.
    const QByteArray sum = body.mid(body.size() - 3, 2);
    return allHex(sum) && HexByteVal(sum) == DeviceChecksum(body.left(body.size() - 3));
}

bool panelSumOk(const QByteArray& body)
{
    // Panel layout: two checksum digits right after "[", computed over everything from index 3,
    // the "]" included.
    const QByteArray sum = body.mid(1, 2);
    return allHex(sum) && HexByteVal(sum) == PanelChecksum(body.mid(3));
}

// A relay device's command mask: bit 2(k-1) switches relay k off, the bit above it on.
QString relayMaskText(int mask)
{
    QStringList parts;
    // Mask 0x06 sets bits 1 and 2: "relay 1 on, relay 2 off".
    for (int k = 0; k < 4; ++k) {
        if (mask & (1 << (2 * k)))
            parts << QStringLiteral("relay %1 off").arg(k + 1);
        if (mask & (1 << (2 * k + 1)))
            parts << QStringLiteral("relay %1 on").arg(k + 1);
    }
    return parts.join(QStringLiteral(", "));
}

// The device-bus request kind with this class and command.
const RequestKindSpec* deviceKind(char deviceClass, char command)
{
    // A linear search of the request table; the first device-dialect entry with this class and
    // command wins.
    for (int k = 0; k < RequestKindCount; ++k) {
        const RequestKindSpec& spec = requestKind(static_cast<RequestKind>(k));
        if (spec.dialect == Dialect::Device && spec.code[0] == deviceClass && spec.code[1] == command)
            return &spec;
    }
    return nullptr;
}

// What a device-bus request asks, its data already found well formed.
QString deviceRequestMeaning(RequestKind kind, int node, const QByteArray& data)
{
    const QString n = hex2(node);
    switch (kind) {
    case RequestKind::StationStatus: return "Station " + n + " status, pilots " + latin(data);
    case RequestKind::StationType: return "Station " + n + " type query";
    case RequestKind::StationG3Type: return "Station " + n + " G3 type query";
    // The data is "*" and one digit, checked in deviceRequest, so data[1] is the type.
    case RequestKind::StationSetType: return "Station " + n + " set type " + QChar(data[1]);
    case RequestKind::StationG3Key: return "Station " + n + " G3 configure, key " + latin(data);
    case RequestKind::StationG3SetType: return "Station " + n + " G3 set type " + latin(data);
    case RequestKind::Dimmer: {
        QStringList levels;
        // Only the first two characters of each four-character group are shown.
        for (int j = 0; j < 4; ++j)
            levels << latin(data.mid(4 * j, 2));
        return "Dimmer " + n + " levels " + levels.join(' ');
    }
    case RequestKind::Motor: {
        QStringList commands;
        for (int j = 0; j < 4; ++j)
            commands << latin(data.mid(4 * j, 4));
        return "Motor " + n + " commands " + commands.join(' ');
    }
    case RequestKind::Relay: {
        QString meaning = "Relay device " + n + " command " + latin(data);
        const QString actions = relayMaskText(HexByteVal(data));
        if (!actions.isEmpty())
            meaning += ", " + actions;
        return meaning;
    }
    default: return {};
    }
}

// "[" class node command data checksum "]"
std::optional<Request> deviceRequest(const QByteArray& body)
{
    // Eight characters is "[", class, two node digits, command, two checksum digits and "]" with
    // no data. The data lies between the command and the checksum, so a 10-character body holds 2.
    if (body.size() < 8 || !allHex(body.mid(2, 2)))
        return std::nullopt;
    const int node = HexByteVal(body.mid(2, 2));
    const QByteArray data = body.mid(5, body.size() - 8);
    const RequestKindSpec* spec = deviceKind(body[1], body[4]);
    // An unknown class and command, or data of another length, is not a request the tool knows.
    if (!spec || data.size() != spec->dataLength)
        return std::nullopt;
    // A type to set goes as "*" and one digit; all other data is hexadecimal.
    const bool wellFormed =
        spec->kind == RequestKind::StationSetType ? data[0] == '*' && isHex(data[1]) : allHex(data);
    if (!wellFormed)
        return std::nullopt;
    return Request {spec->kind, node, framedReplyLength(*spec), deviceRequestMeaning(spec->kind, node, data),
                    deviceSumOk(body)};
}

// "[" checksum node command "]"
std::optional<Request> panelRequest(const QByteArray& body, bool anyCommand)
{
    // Seven is "[", two checksum digits, two node digits, at least one command character and "]".
    if (body.size() < 7 || !allHex(body.mid(1, 4)))
        return std::nullopt;
    const int node = HexByteVal(body.mid(3, 2));
    const QByteArray command = body.mid(5, body.size() - 6);
    const bool ok = panelSumOk(body);
    const QString n = "Panel " + hex2(node);
    const RequestKindSpec& poll = requestKind(RequestKind::PanelPoll);
    // The poll and status codes must match the whole command; only the relay command carries data.
    if (command == poll.code)
        return Request {poll.kind, node, framedReplyLength(poll), n + " poll", ok};
    const RequestKindSpec& status = requestKind(RequestKind::PanelStatus);
    if (command == status.code)
        return Request {status.kind, node, framedReplyLength(status), n + " status read", ok};
    // The relay command's code, then relay(2) state(decimal) "1".
    const RequestKindSpec& relayKind = requestKind(RequestKind::PanelRelay);
    // The data after the relay code is two hex relay digits, a decimal state and a final "1". For
    // example, "0A01" gives relay 0x0A + 1 = 11 and state "0", so "relay 11 off". With 4 to 8
    // characters the state has 1 to 5 digits.
    const QByteArray data = command.mid(qstrlen(relayKind.code));
    const QByteArray state = data.mid(2, data.size() - 3);
    if (command.startsWith(relayKind.code) && data.size() >= 4 && data.size() <= 8 && data.endsWith('1') &&
        allHex(data.left(2)) && allDecimal(state)) {
        // Relays are numbered 01 to 64 on screen, 00 to 3F on the wire.
        const int relay = HexByteVal(data.left(2)) + 1;
        const QString what = state == "1"   ? QStringLiteral("on")
                             : state == "0" ? QStringLiteral("off")
                                            : "state " + latin(state);
        return Request {relayKind.kind, node, framedReplyLength(relayKind),
                        n + " relay " + QStringLiteral("%1").arg(relay, 2, 10, QLatin1Char('0')) + " " + what, ok};
    }
    // Only when asked, any other well-framed panel command counts, with no kind and no framed
    // reply.
    if (anyCommand)
        return Request {std::nullopt, node, 0, n + " command " + latin(command), ok};
    return std::nullopt;
}

std::optional<Request> requestOf(const HeardFrame& frame, bool anyCommand)
{
    if (frame.text.isEmpty() || frame.text[0] != '[')
        return std::nullopt;
    const QByteArray body = split(frame.text).body;
    if (!body.endsWith(']') || !printable(body))
        return std::nullopt;
    // The blue bus uses the device layout; any other bus uses the panel layout.
    return frame.bus == BusChannel::Blue ? deviceRequest(body) : panelRequest(body, anyCommand);
}

// Panel relay states: bit b of byte k is relay 8k + b + 1.
QString panelRelaysText(const QByteArray& body)
{
    QStringList on;
    for (int k = 0; k < 8; ++k) {
        // Eight hex bytes start at index 3, after "[" and the checksum. A first byte of 0x05 gives
        // relays 01 and 03.
        const int byte = HexByteVal(body.mid(3 + 2 * k, 2));
        for (int b = 0; b < 8; ++b)
            if (byte & (1 << b))
                on << QStringLiteral("%1").arg(8 * k + b + 1, 2, 10, QLatin1Char('0'));
    }
    return on.isEmpty() ? QStringLiteral("all relays off") : "relays on " + on.join(' ');
}

QString replyMeaning(const Request& r, const QByteArray& body)
{
    // The device layout: "[" and the last three characters (the checksum and "]") are dropped.
    const QByteArray data = body.mid(1, body.size() - 4);
    const QString n = hex2(r.node);
    if (!r.kind)
        return {};
    switch (*r.kind) {
    case RequestKind::StationStatus:
        // The first two characters are the level and the next two are the inputs.
        return "Station " + n + " reply, inputs " + latin(data.mid(2, 2)) + ", level " + latin(data.left(2));
    case RequestKind::StationType:
        return "Station " + n + " reply, type " + latin(data.left(1)) + ", revision " + latin(data.mid(1, 1));
    case RequestKind::StationG3Type:
        return "Station " + n + " reply, type " + latin(data.left(2)) + ", revision " + latin(data.mid(2, 2));
    case RequestKind::Relay: {
        // The low four bits are relays 1 to 4: 0x05 gives "relays 1 3 on".
        const int state = HexByteVal(data);
        QStringList on;
        for (int k = 0; k < 4; ++k)
            if (state & (1 << k))
                on << QString::number(k + 1);
        return "Relay device " + n + " reply, " + (on.isEmpty() ? "relays all off" : "relays " + on.join(' ') + " on");
    }
    case RequestKind::StationG3Key: return "Station " + n + " reply, data " + bytesOf(data);
    case RequestKind::Dimmer: return "Dimmer " + n + " reply, data " + bytesOf(data);
    case RequestKind::Motor: return "Motor " + n + " reply, data " + bytesOf(data);
    case RequestKind::PanelStatus: return "Panel " + n + " status, " + panelRelaysText(body);
    case RequestKind::PanelRelay: return "Panel " + n + " acknowledges";
    default: return {};
    }
}

// The character a panel sends back to a poll.
QString answerText(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E)
        return QString(QChar(c));
    return QStringLiteral("\\x") + hex2(u);
}

QString extraText(qsizetype n)
{
    return n == 1 ? QStringLiteral(", then 1 extra character") : QStringLiteral(", then %1 extra characters").arg(n);
}

} // namespace

DecodedFrame decodeFrame(const HeardFrame& frame, const HeardFrame* before)
{
    DecodedFrame d;
    const QByteArray& text = frame.text;
    // Empty text returns a DecodedFrame with none of its fields set.
    if (text.isEmpty())
        return d;
    const Split parts = split(text);
    // Only the part up to the first "]" must be printable; trailing characters are only counted.
    if (text[0] != '[' || !printable(parts.body)) {
        d.kind = Kind::Noise;
        d.meaning = QStringLiteral("noise");
        return d;
    }
    if (!parts.body.endsWith(']')) {
        d.kind = Kind::Cut;
        d.meaning = QStringLiteral("cut");
        return d;
    }
    const QByteArray& body = parts.body;
    QByteArray trailing = parts.trailing;
    const bool blue = frame.bus == BusChannel::Blue;
    const auto good = [](bool ok) { return ok ? Check::Good : Check::Bad; };

    std::optional<Request> asked;
    // The previous frame serves as context only on the same bus, and only as a request the tool
    // sends.
    if (before && before->bus == frame.bus)
        asked = requestOf(*before, false);

    // A frame of exactly the expected reply length after a known request is taken as its reply,
    // even if it would also parse as a request. Its node comes from that request.
    if (asked && asked->replyLength > 0 && body.size() == asked->replyLength) {
        d.kind = Kind::Reply;
        d.node = asked->node;
        d.meaning = replyMeaning(*asked, body);
        d.check = good(blue ? deviceSumOk(body) : panelSumOk(body));
    } else if (const auto r = requestOf(frame, false)) {
        d.kind = Kind::Request;
        d.node = r->node;
        d.request = r->kind;
        d.meaning = r->meaning;
        d.check = good(r->checkOk);
        d.awaitsReply = r->replyLength > 0;
        if (r->kind == RequestKind::PanelPoll) {
            // The poll's answer is one character with no frame of its own.
            if (trailing.isEmpty()) {
                d.meaning += QStringLiteral(", no answer");
                d.answered = false;
            } else {
                const bool valid = PanelPollCharValid(trailing.left(1));
                d.answered = valid;
                d.meaning += (valid ? ", answered " : ", bad answer ") + answerText(trailing[0]);
                if (!valid)
                    d.check = Check::Bad;
                // The answer character is removed so it is not counted again as an extra
                // character.
                trailing.remove(0, 1);
            }
        }
    } else if (blue && body.size() >= 6 && body.size() % 2 == 0 && allHex(body.mid(1, body.size() - 2))) {
        // Blue fallback: an even length of at least 6, hex between the brackets, without a request
        // to match.
        d.kind = Kind::Reply;
        d.meaning = "reply, data " + bytesOf(body.mid(1, body.size() - 4));
        d.check = good(deviceSumOk(body));
    } else if (!blue && body.size() == requestKind(RequestKind::PanelStatus).replyLength &&
               allHex(body.mid(1, body.size() - 2))) {
        // A brown frame of the status reply's length with hex inside is read as relay states.
        d.kind = Kind::Reply;
        d.meaning = "status, " + panelRelaysText(body);
        d.check = good(panelSumOk(body));
    } else if (!blue && body.size() == requestKind(RequestKind::PanelRelay).replyLength) {
        // A brown frame of the relay reply's length is taken as a reply whatever it holds.
        d.kind = Kind::Reply;
        d.meaning = QStringLiteral("reply");
        d.check = good(panelSumOk(body));
    } else if (const auto other = requestOf(frame, true)) {
        // Only brown frames can newly match here, since deviceRequest ignores anyCommand.
        d.kind = Kind::Request;
        d.node = other->node;
        d.request = other->kind;
        d.meaning = other->meaning;
        d.check = good(other->checkOk);
    } else {
        d.kind = Kind::Unknown;
        d.meaning = QStringLiteral("unknown frame");
        // A body of 4 or more characters still gets a checksum verdict in its bus's layout.
        if (body.size() >= 4)
            d.check = good(blue ? deviceSumOk(body) : panelSumOk(body));
    }
    // Anything left after "]", and after a poll's answer, is noted, e.g. ", then 2 extra
    // characters".
    if (!trailing.isEmpty())
        d.meaning += extraText(trailing.size());
    return d;
}

QString rawFrameText(const QByteArray& raw)
{
    QString out;
    out.reserve(raw.size());
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is doubled so that a literal "\x41" in the traffic cannot be mistaken for
        // an escaped byte.
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (u >= 0x20 && u <= 0x7E)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x") + QLatin1String(Hex2(u));
    }
    return out;
}

QString checkText(DecodedFrame::Check check)
{
    switch (check) {
    case Check::Good: return QStringLiteral("ok");
    case Check::Bad: return QStringLiteral("bad");
    case Check::None: break;
    }
    // Check::None yields an empty string.
    return {};
}

} // namespace qndt
