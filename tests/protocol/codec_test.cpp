/*
 * Checks the hex codec against fixed texts: frames built by the module's send calls and by
 * DeviceRequest, the validity checks on device and panel replies, the hex formatting and parsing
 * helpers, and both checksums. Frames sent by the module are captured from a simulated rig where
 * nothing answers, so each case sees only the last frame its call wrote. Reply checks take the
 * reply text plus a length, and one test pins how that check treats text longer than
 * ChecksumBufferChars.
 */
#include "hexcodec.h"
#include "simrig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qndt;

namespace {

// Every frame the tool's documentation prints, built by the codec or sent by
// the module, character for character.
struct FrameCase {
    const char* what;
    // Deferred until the loop reaches the case, so every call runs on a rig of its own and its
    // failure is reported under its own name.
    std::function<QByteArray()> build;
    // Exact text expected, or null when only the node digits of the frame are checked.
    const char* expected;
};

// Runs one module call on a new rig and returns the last frame it wrote, or an empty array when it
// wrote none, so a call that sends nothing fails the comparison instead of reading back() of an
// empty list.
QByteArray sentBy(const std::function<void(modQNDT&)>& call)
{
    test::SimRig rig;  // nothing answers; only what goes out matters here
    call(rig.mod);
    return rig.written().empty() ? QByteArray() : rig.written().back();
}

} // namespace

TEST(Codec, BuildsEveryDocumentedFrame)
{
    const FrameCase cases[] = {
        {"station status node 1, pilots FF", [] { return sentBy([](modQNDT& m) { m.QNComPXSts(1, 255); }); },
         "[2017FF49]"},
        {"relay device node 1, command 0", [] { return sentBy([](modQNDT& m) { m.QNComRly(1, 0); }); }, "[901500DF]"},
        {"dimmer node 1, full levels",
         [] { return sentBy([](modQNDT& m) { m.QNComDim(1, 255, 255, 255, 255); }); },
         "[A015FF00FF00FF00FF00AB]"},
        {"panel poll node 1", [] { return sentBy([](modQNDT& m) { m.QNComPnlPoll(1); }); }, "[8A01A]"},
        {"panel status node 1",
         [] { return sentBy([](modQNDT& m) { std::int16_t s = 0; m.QNComPnl(1, 0, 0, s); }); }, "[CA0125]"},
        {"panel relay 6 on",
         [] { return sentBy([](modQNDT& m) { std::int16_t s = 1; m.QNComPnl(1, -1, 5, s); }); }, "[9601100511]"},
        {"panel relay 6 off",
         [] { return sentBy([](modQNDT& m) { std::int16_t s = 2; m.QNComPnl(1, -1, 5, s); }); }, "[5501100501]"},
        {"standard type query", [] { return DeviceRequest('2', 0, '0'); }, "[200094]"},
        {"standard configure 3 button", [] { return DeviceRequest('2', 0, '4', "*" + Hex1(3)); }, "[2004*3E9]"},
        {"standard configure KVR-2 zone", [] { return DeviceRequest('2', 0, '4', "*" + Hex1(11)); }, "[2004*BF8]"},
        {"G3 type query node 1", [] { return DeviceRequest('2', 1, '8'); }, "[20189E]"},
        {"G3 frame A node 5", [] { return DeviceRequest('2', 5, 'A', Hex2(255 - 5)); }, "[205AFA8C]"},
        {"G3 frame B node 5 type 03", [] { return DeviceRequest('2', 5, 'B', "03"); }, "[205B0356]"},
        {"station status node 64", [] { return DeviceRequest('2', 64, '7', Hex2(0)); }, nullptr},
    };
    for (const FrameCase& c : cases) {
        const QByteArray built = c.build();
        // With no exact text, only the two characters after the leading "[2" are checked, where
        // the node goes: node 64 is 0x40, so they must read "40".
        if (c.expected)
            EXPECT_EQ(built, QByteArray(c.expected)) << c.what;
        else
            EXPECT_EQ(built.mid(2, 2), QByteArray("40")) << c.what;
    }
}

TEST(Codec, DocumentedRepliesPassTheirChecks)
{
    // In each documented reply the second argument is the reply's length less two: "[3B15]" is 6
    // characters and passes 4, "[122199]" is 8 and passes 6.
    EXPECT_TRUE(DeviceReplyValid("[3B15]", 4));     // standard type 3, revision B
    EXPECT_TRUE(DeviceReplyValid("[122199]", 6));   // G3 type 12, revision 21
    // PanelChecksum("]") is 0x2F, as Checksums shows, so "[2F]" carries a matching checksum and
    // "[30]", one higher, does not.
    EXPECT_TRUE(PanelReplyValid("[2F]"));
    EXPECT_FALSE(PanelReplyValid("[30]"));
    // One digit off in the checksum of the first reply is enough to refuse it.
    EXPECT_FALSE(DeviceReplyValid("[3B16]", 4));
}

TEST(Codec, HexHelpers)
{
    EXPECT_EQ(Hex2(255), "FF");
    EXPECT_EQ(Hex2(0), "00");
    // Values outside 0 to 255 wrap: -1 gives FF and 256 gives 00, so the result is always two
    // digits.
    EXPECT_EQ(Hex2(-1), "FF");
    EXPECT_EQ(Hex2(256), "00");
    EXPECT_EQ(Hex2(10), "0A");
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(65535), "FFFF");
    // Hex4 wraps the same way at 65536, and 4106 shows the digits come out most significant first:
    // 0x100A.
    EXPECT_EQ(Hex4(65536), "0000");
    EXPECT_EQ(Hex4(-1), "FFFF");
    EXPECT_EQ(Hex4(4106), "100A");
    // Only the low digit of 0x3B is kept.
    EXPECT_EQ(Hex1(0x3B), "B");

    // HexByteVal reads at most two leading hex digits, in either case, and stops at the first
    // other character: "123" gives 0x12 = 18, "5]" gives 5, while "]5", "G1" and the empty text
    // give 0.
    const std::pair<const char*, int> vals[] = {{"5]", 5}, {"]5", 0}, {"", 0}, {"0A", 10}, {"FF", 255},
                                                {"ff", 255}, {"7", 7}, {"123", 18}, {"G1", 0}};
    for (const auto& [text, value] : vals)
        EXPECT_EQ(HexByteVal(text), value) << text;
}

TEST(Codec, Checksums)
{
    // The checksum of "[" alone is 0x5B, the code of "[" itself, and of empty text 0.
    EXPECT_EQ(DeviceChecksum("["), 0x5B);
    EXPECT_EQ(DeviceChecksum("[2017FF"), 0x49);
    EXPECT_EQ(DeviceChecksum(""), 0);
    // Unlike DeviceChecksum, empty text already gives a nonzero panel checksum, 0xA5.
    EXPECT_EQ(PanelChecksum("]"), 0x2F);
    EXPECT_EQ(PanelChecksum(""), 0xA5);
    // Codes above 127 (line noise) are summed as single bytes.
    EXPECT_GE(DeviceChecksum(QByteArray("\xFF\x80\x00", 3)), 0);
    EXPECT_LE(DeviceChecksum(QByteArray("\xFF\x80\x00", 3)), 255);
}

TEST(Codec, RejectsTextLongerThanTheChecksumBuffer)
{
    // A long run of "[" padded to a matching checksum would otherwise pass.
    QByteArray body(ChecksumBufferChars - 2, '0');
    // The first reply is "[" plus ChecksumBufferChars - 2 digits plus three closing characters,
    // two longer than the buffer, and is refused despite its correct checksum; the second is
    // exactly ChecksumBufferChars long and still passes, so a reply that just fills the buffer is
    // accepted.
    QByteArray reply = "[" + body;
    reply += Hex2(DeviceChecksum(reply)) + "]";
    ASSERT_GT(reply.size(), ChecksumBufferChars);
    EXPECT_FALSE(DeviceReplyValid(reply, 6));
    QByteArray fits = "[" + QByteArray(ChecksumBufferChars - 4, '0');
    fits += Hex2(DeviceChecksum(fits)) + "]";
    ASSERT_EQ(fits.size(), ChecksumBufferChars);
    EXPECT_TRUE(DeviceReplyValid(fits, fits.size() - 2));
}
