/*
 * Feeds decodeFrame single frames from either bus, alone or after the frame heard just before
 * them, and checks the kind, node, readable meaning and checksum verdict it reports, then whether
 * a request awaits a reply or carries a poll answer. Frames are either written out literally or
 * built with the codec's DeviceRequest, PanelRequest and checksum helpers, so their checksums are
 * right by construction. A device-bus reply after a request on the same bus, with the length that
 * request expects, is read as its answer and takes its node; a reply of the wrong length, with
 * nothing before it, or after a frame on the other bus is decoded alone with no node.
 */
#include "framedecoder.h"
#include "hexcodec.h"

#include <gtest/gtest.h>

using namespace qndt;

namespace {

using Kind = DecodedFrame::Kind;
using Check = DecodedFrame::Check;
constexpr auto Blue = BusChannel::Blue;
constexpr auto Brown = BusChannel::Brown;
// Expected node for frames that carry none; the decoder's optional node is compared through
// value_or(NoNode).
constexpr int NoNode = -1;

struct Case {
    BusChannel bus;
    QByteArray before;  // the frame heard just ahead, on the same bus unless beforeBus says
    QByteArray text;
    Kind kind;
    int node;
    const char* meaning;
    Check check;
    // Moves the frame in before onto the other bus, to show that a request there never pairs with
    // this reply.
    bool beforeOnOtherBus = false;
};

// A device-bus reply with its checksum, as a device builds it.
QByteArray reply(const QByteArray& data)
{
    // The checksum covers the opening "[" and the data and sits just before the closing "]":
    // reply("05") is "[05" followed by Hex2(DeviceChecksum("[05")) and "]".
    const QByteArray text = "[" + data;
    return text + Hex2(DeviceChecksum(text)) + "]";
}
// The same with its checksum spoilt.
QByteArray spoilt(const QByteArray& frame, int checksumAt)
{
    QByteArray f = frame;
    // Writing '1' over a '0' and '0' over anything else always changes the character; callers pass
    // the index of a checksum digit, such as 8 for the second checksum digit of "[2017FF49]".
    f[checksumAt] = f[checksumAt] == '0' ? '1' : '0';
    return f;
}
QByteArray panelReply(const QByteArray& body)
{
    // A panel reply puts its checksum right after "[" and computes it over the body alone, closing
    // "]" included: the body "]" gives "[2F]", the acknowledgement used below.
    return "[" + Hex2(PanelChecksum(body)) + body;
}

} // namespace

TEST(FrameDecoder, ReadsEveryKindOfFrameGoodAndBad)
{
    // The station status request written out in full; the motor and relay requests below get their
    // checksums from DeviceRequest.
    const QByteArray status = "[2017FF49]";
    const QByteArray motor = DeviceRequest('B', 1, '4', "0001000200FF8000");
    const QByteArray relay20 = DeviceRequest('9', 3, '5', "20");
    // A status reply whose body is 32 hex digits and "]", which the decoder reads as relays 01 and
    // 64 on.
    const QByteArray panelStatus = panelReply("0100000000000080" + QByteArray(16, '0') + "]");
    // Many frames appear twice, once good and once with a spoilt checksum, to show that a bad
    // checksum leaves kind, node and meaning alone and changes only the check. Text without
    // brackets is Noise with no check, while a bracketed frame the decoder cannot place, such as
    // "[XYZ]", is Unknown and Bad. "[CA0225]" is Bad because its node differs from "[CA0125]"
    // while the checksum is unchanged. A panel poll is decoded together with the single character
    // after it, and an answer of "<" marks it Bad.
    const Case cases[] = {
        // Nothing heard before the first "[", and what is not a frame.
        {Blue, {}, "", Kind::Empty, NoNode, "", Check::None},
        {Blue, {}, "xy", Kind::Noise, NoNode, "noise", Check::None},
        {Blue, {}, QByteArray("[\xFF\x00\x7F]", 5), Kind::Noise, NoNode, "noise", Check::None},
        {Blue, {}, "[2017F", Kind::Cut, NoNode, "cut", Check::None},
        {Brown, {}, "[8A01", Kind::Cut, NoNode, "cut", Check::None},

        // Device-bus requests, the worked examples first.
        {Blue, {}, status, Kind::Request, 0x01, "Station 01 status, pilots FF", Check::Good},
        {Blue, {}, spoilt(status, 8), Kind::Request, 0x01, "Station 01 status, pilots FF", Check::Bad},
        {Blue, {}, "[901500DF]", Kind::Request, 0x01, "Relay device 01 command 00", Check::Good},
        {Blue, {}, relay20, Kind::Request, 0x03, "Relay device 03 command 20, relay 3 on", Check::Good},
        {Blue, {}, "[A015FF00FF00FF00FF00AB]", Kind::Request, 0x01, "Dimmer 01 levels FF FF FF FF", Check::Good},
        {Blue, {}, spoilt("[A015FF00FF00FF00FF00AB]", 21), Kind::Request, 0x01, "Dimmer 01 levels FF FF FF FF",
         Check::Bad},
        {Blue, {}, motor, Kind::Request, 0x01, "Motor 01 commands 0001 0002 00FF 8000", Check::Good},
        {Blue, {}, "[200094]", Kind::Request, 0x00, "Station 00 type query", Check::Good},
        {Blue, {}, "[20189E]", Kind::Request, 0x01, "Station 01 G3 type query", Check::Good},
        {Blue, {}, "[2004*3E9]", Kind::Request, 0x00, "Station 00 set type 3", Check::Good},
        {Blue, {}, "[2004*BF8]", Kind::Request, 0x00, "Station 00 set type B", Check::Good},
        {Blue, {}, "[205AFA8C]", Kind::Request, 0x05, "Station 05 G3 configure, key FA", Check::Good},
        {Blue, {}, "[205B0356]", Kind::Request, 0x05, "Station 05 G3 set type 03", Check::Good},
        // Characters after the "]" belong to no frame; the frame keeps its own check.
        {Blue, {}, status + QByteArray("\xFF\x00~", 3), Kind::Request, 0x01,
         "Station 01 status, pilots FF, then 3 extra characters", Check::Good},

        // Device-bus replies, read against the request just before them.
        {Blue, status, reply("1234"), Kind::Reply, 0x01, "Station 01 reply, inputs 34, level 12", Check::Good},
        {Blue, status, spoilt(reply("1234"), 6), Kind::Reply, 0x01, "Station 01 reply, inputs 34, level 12",
         Check::Bad},
        {Blue, status, reply("1234") + "XY", Kind::Reply, 0x01,
         "Station 01 reply, inputs 34, level 12, then 2 extra characters", Check::Good},
        {Blue, "[200094]", "[3B15]", Kind::Reply, 0x00, "Station 00 reply, type 3, revision B", Check::Good},
        {Blue, "[20189E]", "[122199]", Kind::Reply, 0x01, "Station 01 reply, type 12, revision 21", Check::Good},
        {Blue, relay20, reply("05"), Kind::Reply, 0x03, "Relay device 03 reply, relays 1 3 on", Check::Good},
        {Blue, "[901500DF]", reply("00"), Kind::Reply, 0x01, "Relay device 01 reply, relays all off", Check::Good},
        {Blue, "[A015FF00FF00FF00FF00AB]", reply("FFFFFFFF"), Kind::Reply, 0x01, "Dimmer 01 reply, data FF FF FF FF",
         Check::Good},
        {Blue, motor, reply("00"), Kind::Reply, 0x01, "Motor 01 reply, data 00", Check::Good},
        {Blue, "[205AFA8C]", reply("05"), Kind::Reply, 0x05, "Station 05 reply, data 05", Check::Good},
        // A reply of the wrong length, or with no request before it, is read alone.
        {Blue, status, reply("12"), Kind::Reply, NoNode, "reply, data 12", Check::Good},
        {Blue, {}, reply("1234"), Kind::Reply, NoNode, "reply, data 12 34", Check::Good},
        // A request before it on the other bus does not count.
        {Blue, "[2017FF49]", reply("1234"), Kind::Reply, NoNode, "reply, data 12 34", Check::Good, true},
        // A request heard after an unanswered one is a request.
        {Blue, status, "[901500DF]", Kind::Request, 0x01, "Relay device 01 command 00", Check::Good},
        {Blue, {}, "[XYZ]", Kind::Unknown, NoNode, "unknown frame", Check::Bad},

        // Panel bus: polls carry their one-character answer with them.
        {Brown, {}, "[8A01A]", Kind::Request, 0x01, "Panel 01 poll, no answer", Check::Good},
        {Brown, {}, "[8A01A]0", Kind::Request, 0x01, "Panel 01 poll, answered 0", Check::Good},
        {Brown, {}, "[8A01A]z", Kind::Request, 0x01, "Panel 01 poll, answered z", Check::Good},
        {Brown, {}, "[8A01A]<", Kind::Request, 0x01, "Panel 01 poll, bad answer <", Check::Bad},
        {Brown, {}, "[8A01A]0ab", Kind::Request, 0x01, "Panel 01 poll, answered 0, then 2 extra characters",
         Check::Good},
        {Brown, {}, "[8B01A]0", Kind::Request, 0x01, "Panel 01 poll, answered 0", Check::Bad},
        {Brown, {}, "[CA0125]", Kind::Request, 0x01, "Panel 01 status read", Check::Good},
        {Brown, {}, "[CA0225]", Kind::Request, 0x02, "Panel 02 status read", Check::Bad},
        {Brown, {}, "[9601100511]", Kind::Request, 0x01, "Panel 01 relay 06 on", Check::Good},
        {Brown, {}, "[5501100501]", Kind::Request, 0x01, "Panel 01 relay 06 off", Check::Good},
        {Brown, {}, PanelRequest(3, "103F01"), Kind::Request, 0x03, "Panel 03 relay 64 off", Check::Good},
        {Brown, {}, PanelRequest(3, "77"), Kind::Request, 0x03, "Panel 03 command 77", Check::Good},
        {Brown, "[CA0125]", panelStatus, Kind::Reply, 0x01, "Panel 01 status, relays on 01 64", Check::Good},
        {Brown, "[CA0125]", spoilt(panelStatus, 2), Kind::Reply, 0x01, "Panel 01 status, relays on 01 64",
         Check::Bad},
        {Brown, "[CA0125]", panelReply(QByteArray(32, '0') + "]"), Kind::Reply, 0x01,
         "Panel 01 status, all relays off", Check::Good},
        {Brown, {}, panelStatus, Kind::Reply, NoNode, "status, relays on 01 64", Check::Good},
        {Brown, "[9601100511]", "[2F]", Kind::Reply, 0x01, "Panel 01 acknowledges", Check::Good},
        {Brown, "[9601100511]", "[30]", Kind::Reply, 0x01, "Panel 01 acknowledges", Check::Bad},
        {Brown, {}, "[2F]", Kind::Reply, NoNode, "reply", Check::Good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " after " + c.before.toStdString());
        // The other bus is used only by the case that sets beforeOnOtherBus.
        const BusChannel other = c.bus == Blue ? Brown : Blue;
        const HeardFrame before {c.before, c.beforeOnOtherBus ? other : c.bus};
        // With an empty before, no previous frame is passed at all, so the decoder treats the
        // frame as the first one heard.
        const DecodedFrame d = decodeFrame({c.text, c.bus}, c.before.isEmpty() ? nullptr : &before);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.node.value_or(NoNode), c.node);
        EXPECT_EQ(d.meaning, QString::fromLatin1(c.meaning));
        EXPECT_EQ(d.check, c.check);
    }
}

// Decodes each frame with no previous frame and checks the two flags a request gives its caller:
// whether a reply should follow, and, for panel polls, whether their one-character answer was
// valid.
TEST(FrameDecoder, WhatARequestWaitsFor)
{
    struct Case {
        BusChannel bus;
        QByteArray text;
        bool awaitsReply;
        // Empty for every frame but a poll; false for a poll with no answer or an invalid one such
        // as "<", true for a valid one such as "0".
        std::optional<bool> answered;
    } cases[] = {
        {BusChannel::Blue, "[2017FF49]", true, std::nullopt},
        {BusChannel::Blue, "[200094]", true, std::nullopt},
        {BusChannel::Blue, "[2004*3E9]", false, std::nullopt},  // a configuration is never answered
        {BusChannel::Blue, "[205B0356]", false, std::nullopt},
        {BusChannel::Brown, "[CA0125]", true, std::nullopt},
        {BusChannel::Brown, "[9601100511]", true, std::nullopt},
        {BusChannel::Brown, "[8A01A]", false, false},
        {BusChannel::Brown, "[8A01A]0", false, true},
        {BusChannel::Brown, "[8A01A]<", false, false},
        {BusChannel::Brown, "[2F]", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // With no previous frame, "[2F]" is read as a lone reply, which awaits nothing and carries
        // no answer flag.
        const DecodedFrame d = decodeFrame({c.text, c.bus});
        EXPECT_EQ(d.awaitsReply, c.awaitsReply);
        EXPECT_EQ(d.answered, c.answered);
    }
}
