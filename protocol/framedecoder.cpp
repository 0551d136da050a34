#include "framedecoder.h"

#include "hexcodec.h"
#include "modQNDT.h"

#include <QStringList>

namespace qndt {

namespace {

using Check = DecodedFrame::Check;
using Kind = DecodedFrame::Kind;

using Req = RequestKind;

struct Request {
    Req kind;
    int node;
    int replyLength;  // characters of the framed reply; 0 when none comes as a frame
    QString meaning;
    bool checkOk;
};

// The part from "[" through the first "]", and whatever followed it.
struct Split {
    QByteArray body;
    QByteArray trailing;
};

Split split(const QByteArray& text)
{
    const qsizetype end = text.indexOf(']');
    if (end < 0)
        return {text, {}};
    return {text.left(end + 1), text.mid(end + 1)};
}

// Digits on the wire are upper case.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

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
    QStringList bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes << latin(hex.mid(i, 2));
    return bytes.join(' ');
}

bool deviceSumOk(const QByteArray& body)
{
    const QByteArray sum = body.mid(body.size() - 3, 2);
    return allHex(sum) && HexByteVal(sum) == DeviceChecksum(body.left(body.size() - 3));
}

bool panelSumOk(const QByteArray& body)
{
    const QByteArray sum = body.mid(1, 2);
    return allHex(sum) && HexByteVal(sum) == PanelChecksum(body.mid(3));
}

// A relay device's command mask: bit 2(k-1) switches relay k off, the bit above it on.
QString relayMaskText(int mask)
{
    QStringList parts;
    for (int k = 0; k < 4; ++k) {
        if (mask & (1 << (2 * k)))
            parts << QStringLiteral("relay %1 off").arg(k + 1);
        if (mask & (1 << (2 * k + 1)))
            parts << QStringLiteral("relay %1 on").arg(k + 1);
    }
    return parts.join(QStringLiteral(", "));
}

// "[" class node command data checksum "]"
std::optional<Request> deviceRequest(const QByteArray& body)
{
    if (body.size() < 8 || !allHex(body.mid(2, 2)))
        return std::nullopt;
    const char deviceClass = body[1];
    const int node = HexByteVal(body.mid(2, 2));
    const char command = body[4];
    const QByteArray data = body.mid(5, body.size() - 8);
    const bool ok = deviceSumOk(body);
    const QString n = hex2(node);
    const bool dataHex = allHex(data);

    if (deviceClass == '2') {
        if (command == '7' && data.size() == 2 && dataHex)
            return Request {Req::StationStatus, node, 8, "Station " + n + " status, pilots " + latin(data), ok};
        if (command == '0' && data.isEmpty())
            return Request {Req::StationType, node, 6, "Station " + n + " type query", ok};
        if (command == '8' && data.isEmpty())
            return Request {Req::StationG3Type, node, 8, "Station " + n + " G3 type query", ok};
        if (command == '4' && data.size() == 2 && data[0] == '*' && isHex(data[1]))
            return Request {Req::StationSetType, node, 0, "Station " + n + " set type " + QChar(data[1]), ok};
        if (command == 'A' && data.size() == 2 && dataHex)
            return Request {Req::StationG3Key, node, 6, "Station " + n + " G3 configure, key " + latin(data), ok};
        if (command == 'B' && data.size() == 2 && dataHex)
            return Request {Req::StationG3SetType, node, 0, "Station " + n + " G3 set type " + latin(data), ok};
    } else if (deviceClass == 'A' && command == '5' && data.size() == 16 && dataHex) {
        QStringList levels;
        for (int j = 0; j < 4; ++j)
            levels << latin(data.mid(4 * j, 2));
        return Request {Req::Dimmer, node, 12, "Dimmer " + n + " levels " + levels.join(' '), ok};
    } else if (deviceClass == 'B' && command == '4' && data.size() == 16 && dataHex) {
        QStringList commands;
        for (int j = 0; j < 4; ++j)
            commands << latin(data.mid(4 * j, 4));
        return Request {Req::Motor, node, 6, "Motor " + n + " commands " + commands.join(' '), ok};
    } else if (deviceClass == '9' && command == '5' && data.size() == 2 && dataHex) {
        QString meaning = "Relay device " + n + " command " + latin(data);
        const QString actions = relayMaskText(HexByteVal(data));
        if (!actions.isEmpty())
            meaning += ", " + actions;
        return Request {Req::Relay, node, 6, meaning, ok};
    }
    return std::nullopt;
}

// "[" checksum node command "]"
std::optional<Request> panelRequest(const QByteArray& body, bool anyCommand)
{
    if (body.size() < 7 || !allHex(body.mid(1, 4)))
        return std::nullopt;
    const int node = HexByteVal(body.mid(3, 2));
    const QByteArray command = body.mid(5, body.size() - 6);
    const bool ok = panelSumOk(body);
    const QString n = "Panel " + hex2(node);
    if (command == "A")
        return Request {Req::PanelPoll, node, 0, n + " poll", ok};
    if (command == "25")
        return Request {Req::PanelStatus, node, 36, n + " status read", ok};
    // "10" relay(2) state(decimal) "1"
    const QByteArray state = command.mid(4, command.size() - 5);
    if (command.size() >= 6 && command.size() <= 10 && command.startsWith("10") && command.endsWith('1') &&
        allHex(command.mid(2, 2)) && allDecimal(state)) {
        // Relays are numbered 01 to 64 on screen, 00 to 3F on the wire.
        const int relay = HexByteVal(command.mid(2, 2)) + 1;
        const QString what = state == "1"   ? QStringLiteral("on")
                             : state == "0" ? QStringLiteral("off")
                                            : "state " + latin(state);
        return Request {Req::PanelRelay, node, 4,
                        n + " relay " + QStringLiteral("%1").arg(relay, 2, 10, QLatin1Char('0')) + " " + what, ok};
    }
    if (anyCommand)
        return Request {Req::PanelOther, node, 0, n + " command " + latin(command), ok};
    return std::nullopt;
}

std::optional<Request> requestOf(const HeardFrame& frame, bool anyCommand)
{
    if (frame.text.isEmpty() || frame.text[0] != '[')
        return std::nullopt;
    const QByteArray body = split(frame.text).body;
    if (!body.endsWith(']') || !printable(body))
        return std::nullopt;
    return frame.bus == BusChannel::Blue ? deviceRequest(body) : panelRequest(body, anyCommand);
}

// Panel relay states: bit b of byte k is relay 8k + b + 1.
QString panelRelaysText(const QByteArray& body)
{
    QStringList on;
    for (int k = 0; k < 8; ++k) {
        const int byte = HexByteVal(body.mid(3 + 2 * k, 2));
        for (int b = 0; b < 8; ++b)
            if (byte & (1 << b))
                on << QStringLiteral("%1").arg(8 * k + b + 1, 2, 10, QLatin1Char('0'));
    }
    return on.isEmpty() ? QStringLiteral("all relays off") : "relays on " + on.join(' ');
}

QString replyMeaning(const Request& r, const QByteArray& body)
{
    const QByteArray data = body.mid(1, body.size() - 4);
    const QString n = hex2(r.node);
    switch (r.kind) {
    case Req::StationStatus:
        return "Station " + n + " reply, inputs " + latin(data.mid(2, 2)) + ", level " + latin(data.left(2));
    case Req::StationType:
        return "Station " + n + " reply, type " + latin(data.left(1)) + ", revision " + latin(data.mid(1, 1));
    case Req::StationG3Type:
        return "Station " + n + " reply, type " + latin(data.left(2)) + ", revision " + latin(data.mid(2, 2));
    case Req::Relay: {
        const int state = HexByteVal(data);
        QStringList on;
        for (int k = 0; k < 4; ++k)
            if (state & (1 << k))
                on << QString::number(k + 1);
        return "Relay device " + n + " reply, " + (on.isEmpty() ? "relays all off" : "relays " + on.join(' ') + " on");
    }
    case Req::StationG3Key: return "Station " + n + " reply, data " + bytesOf(data);
    case Req::Dimmer: return "Dimmer " + n + " reply, data " + bytesOf(data);
    case Req::Motor: return "Motor " + n + " reply, data " + bytesOf(data);
    case Req::PanelStatus: return "Panel " + n + " status, " + panelRelaysText(body);
    case Req::PanelRelay: return "Panel " + n + " acknowledges";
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

int ReplyWindowMs(RequestKind kind)
{
    switch (kind) {
    case Req::StationStatus:
    case Req::StationType:
    case Req::StationG3Type:
    case Req::Dimmer:
    case Req::Motor:
    case Req::Relay: return DeviceReplyWindowMs;
    case Req::StationG3Key: return G3FrameAWindowMs;
    case Req::PanelPoll: return PanelPollWindowMs;
    case Req::PanelStatus: return PanelStatusWindowMs;
    case Req::PanelRelay: return PanelCommandWindowMs;
    case Req::StationSetType:
    case Req::StationG3SetType:
    case Req::PanelOther: break;
    }
    return 0;
}

DecodedFrame decodeFrame(const HeardFrame& frame, const HeardFrame* before)
{
    DecodedFrame d;
    const QByteArray& text = frame.text;
    if (text.isEmpty())
        return d;
    const Split parts = split(text);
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
    if (before && before->bus == frame.bus)
        asked = requestOf(*before, false);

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
        if (r->kind == Req::PanelPoll) {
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
                trailing.remove(0, 1);
            }
        }
    } else if (blue && body.size() >= 6 && body.size() % 2 == 0 && allHex(body.mid(1, body.size() - 2))) {
        d.kind = Kind::Reply;
        d.meaning = "reply, data " + bytesOf(body.mid(1, body.size() - 4));
        d.check = good(deviceSumOk(body));
    } else if (!blue && body.size() == 36 && allHex(body.mid(1, 34))) {
        d.kind = Kind::Reply;
        d.meaning = "status, " + panelRelaysText(body);
        d.check = good(panelSumOk(body));
    } else if (!blue && body.size() == 4) {
        d.kind = Kind::Reply;
        d.meaning = QStringLiteral("reply");
        d.check = good(panelSumOk(body));
    } else if (const auto other = requestOf(frame, true)) {
        d.kind = Kind::Request;
        d.node = other->node;
        d.request = other->kind;
        d.meaning = other->meaning;
        d.check = good(other->checkOk);
    } else {
        d.kind = Kind::Unknown;
        d.meaning = QStringLiteral("unknown frame");
        if (body.size() >= 4)
            d.check = good(blue ? deviceSumOk(body) : panelSumOk(body));
    }
    if (!trailing.isEmpty())
        d.meaning += extraText(trailing.size());
    return d;
}

QString checkText(DecodedFrame::Check check)
{
    switch (check) {
    case Check::Good: return QStringLiteral("ok");
    case Check::Bad: return QStringLiteral("bad");
    case Check::None: break;
    }
    return {};
}

} // namespace qndt
