/*
 * Checks the exchange journal that modQNDT keeps of each bus transaction, driven on a SimRig with
 * simulated stations, panels or scripted devices. Each test makes calls, then reads exchanges back
 * by sequence number through journal.at and lastSeq. It checks the verdict text, request and reply
 * text, timing, the ring's capacity and cut replies, the rendered cells and CSV row, and
 * filtering. Characters arriving after a call returns join that exchange only when later bus
 * activity, such as the next request or AwaitQuiet, reads them away, so several checks follow such
 * a read.
 */
#include "exchangetext.h"
#include "scripteddevice.h"
#include "simrig.h"

#include <gtest/gtest.h>

using namespace qndt;
using test::ScriptedDevice;
using test::SimRig;

namespace {

// Returns the newest journalled exchange, looked up by the journal's last sequence number.
const Exchange& latest(const SimRig& rig)
{
    const Exchange* x = rig.mod.journal.at(rig.mod.journal.lastSeq());
    EXPECT_NE(x, nullptr);
    return *x;
}

// The reply time a good status poll of station 01 takes on the simulated line.
std::int64_t goodStatusReplyUs()
{
    SimRig rig;
    rig.inst.add<sim::SimStation>(1);
    EXPECT_TRUE(rig.mod.QNComPXSts(1, 255));
    // LastReplyUs is the reply time of this good poll, which the late case below offsets from.
    return rig.mod.LastReplyUs;
}

} // namespace

TEST(Journal, VerdictOfEachKindOfExchange)
{
    // Measured on a fresh rig so the late case can place its reply an exact distance past the
    // window, whatever the simulated wire time is.
    const std::int64_t goodUs = goodStatusReplyUs();
    struct Case {
        const char* what;
        std::function<void(SimRig&)> setUp;
        std::function<bool(SimRig&)> call;
        const char* verdict;
        const char* reply;  // the reply text as journalled; nullptr: not checked
    };
    // station and panel turn a tweak into a setUp that adds the device at address 1 or 5 and
    // applies the tweak to it.
    const auto station = [](std::function<void(sim::SimStation&)> f) {
        return [f](SimRig& rig) { f(rig.inst.add<sim::SimStation>(1)); };
    };
    const auto panel = [](std::function<void(sim::SimPanel&)> f) {
        return [f](SimRig& rig) { f(rig.inst.add<sim::SimPanel>(5)); };
    };
    const auto statusPoll = [](SimRig& rig) { return rig.mod.QNComPXSts(1, 255); };
    const auto panelPoll = [](SimRig& rig) { return rig.mod.QNComPnlPoll(5); };
    // A state passed by reference to the panel status call.
    std::int16_t none = 0;
    // Each case uses a fresh rig and one call. In the short case, four characters of [123 arrive
    // where a status reply needs eight, giving short, 4 of 8. Extra characters after a good reply
    // still leave it good.
    const Case cases[] = {
        {"good", station([](sim::SimStation&) {}), statusPoll, "good", nullptr},
        {"mute", station([](sim::SimStation& s) { s.faults.mute = true; }), statusPoll, "no reply", ""},
        {"absent", [](SimRig&) {}, statusPoll, "no reply", ""},
        // The last awaited character arrives exactly 1 ms after the window.
        {"late by 1 ms",
         station([goodUs](sim::SimStation& s) {
             s.faults.late = true;
             s.faults.lateMs = 19;
             // The reply time becomes goodUs + 19000 + (26000 - 19000 - goodUs) = 26000 µs, 1 ms
             // past the 25 ms station window, hence late by 1.0 ms.
             s.turnaroundUs += int(26000 - 19000 - goodUs);
         }),
         statusPoll, "late by 1.0 ms", nullptr},
        {"short", [](SimRig& rig) { rig.inst.add<ScriptedDevice>(BusChannel::Blue, "[123"); }, statusPoll,
         "short, 4 of 8", "[123"},
        {"bad checksum", station([](sim::SimStation& s) { s.faults.badChecksum = true; }), statusPoll,
         "failed check", nullptr},
        {"not framed", [](SimRig& rig) { rig.inst.add<ScriptedDevice>(BusChannel::Blue, "[12X456]"); }, statusPoll,
         "failed check", "[12X456]"},
        {"noise before the reply", station([](sim::SimStation& s) { s.faults.noise = true; }), statusPoll,
         "failed check", nullptr},
        {"extra characters", station([](sim::SimStation& s) { s.faults.extraChars = true; }), statusPoll, "good",
         nullptr},
        {"panel poll", panel([](sim::SimPanel&) {}), panelPoll, "good", "A"},
        {"panel poll, wrong answer character", panel([](sim::SimPanel& p) { p.pollReply = '<'; }), panelPoll,
         "wrong answer character", "<"},
        {"panel status", panel([](sim::SimPanel&) {}), [&](SimRig& rig) { return rig.mod.QNComPnl(5, 0, 0, none); },
         "good", nullptr},
        {"standard configuration frame", [](SimRig&) {},
         [](SimRig& rig) {
             // The configuration call's result is not used. Returning false makes the failed()
             // check below rest on NothingReadBack not counting as a failure.
             rig.mod.QNComPXCnf(1);
             return false;
         },
         "nothing read back", ""},
    };
    for (const Case& c : cases) {
        SimRig rig;
        c.setUp(rig);
        const bool ok = c.call(rig);
        const std::uint64_t seq = rig.mod.journal.lastSeq();
        // Every case journals exactly one exchange, and numbering starts at 1.
        ASSERT_EQ(seq, 1u) << c.what;
        // Captured before the quiet wait, so the journalled reply can be compared with what the
        // transaction itself took.
        const QByteArray judged = rig.mod.QNReply;
        const std::int64_t judgedUs = rig.mod.LastReplyUs;
        // What comes after the judgement (late or extra characters) is
        // noted when read away, as the next request or a wait for quiet does.
        rig.mod.SelectBlueChannel();
        rig.mod.AwaitQuiet(100, 1000);
        const Exchange& x = *rig.mod.journal.at(seq);
        EXPECT_EQ(verdictText(x), c.verdict) << c.what;
        // failed() follows the call's false result, except for a nothing-read-back exchange, which
        // is not counted as failed even though its lambda returns false.
        EXPECT_EQ(x.failed(), !ok && x.verdict != Verdict::NothingReadBack) << c.what;
        // The journalled request text is the first frame the rig wrote.
        EXPECT_EQ(x.requestText(), rig.written().front()) << c.what;
        if (c.reply) {
            EXPECT_EQ(x.replyText(), QByteArray(c.reply)) << c.what;
        }
        if (x.verdict == Verdict::Good) {
            // The one reply time, and the reply as the transaction took it.
            EXPECT_EQ(x.replyUs, judgedUs) << c.what;
            // startsWith rather than equality, because extra characters read later are appended to
            // the journalled reply.
            EXPECT_TRUE(x.replyText().startsWith(judged)) << c.what;
        }
    }
}

TEST(Journal, ExtraAndLateCharactersJoinTheirExchange)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(1);
    st.faults.extraChars = true;
    // Sent after the good reply, these reach the bus only during the next request's wire time.
    st.faults.extraText = "5]";
    ASSERT_TRUE(rig.mod.QNComPXSts(1, 255));
    const QByteArray reply = rig.mod.QNReply;
    // The next request on the bus: the extra characters arrive while it is on
    // the wire, so they are not its reply but its predecessor's.
    st.faults.extraChars = false;
    ASSERT_TRUE(rig.mod.QNComPXSts(1, 255));
    const Exchange& first = *rig.mod.journal.at(1);
    // The first exchange's reply grows by the two extra characters once the second request reads
    // them away, and it stays good.
    EXPECT_EQ(first.replyText(), reply + "5]");
    EXPECT_EQ(verdictText(first), "good");
    EXPECT_EQ(latest(rig).replyText(), rig.mod.QNReply);
    // The second exchange counts the two characters that reached it early without taking them into
    // its reply.
    EXPECT_EQ(latest(rig).earlyChars, 2);

    // A late reply completes while the next request is on the wire.
    st.faults.late = true;
    st.faults.lateMs = 19;
    EXPECT_FALSE(rig.mod.QNComPXSts(1, 255));
    st.faults.late = false;
    EXPECT_TRUE(rig.mod.QNComPXSts(1, 255));
    // The late exchange is one before the newest, because the good poll after it is journalled
    // last.
    const Exchange& late = *rig.mod.journal.at(rig.mod.journal.lastSeq() - 1);
    EXPECT_EQ(late.verdict, Verdict::Late);
    EXPECT_GT(late.lateByUs, 0);
    // replyUs counts from the request as for an on-time reply: the 25000 µs window plus how late
    // the reply was.
    EXPECT_EQ(late.replyUs, late.lateByUs + 25000);
    EXPECT_EQ(late.replyText().size(), 8);
    EXPECT_EQ(verdictText(latest(rig)), "good");
}

TEST(Journal, KeepsTheLastTenThousandWhateverTheLineSends)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(1);
    st.faults.extraChars = true;
    // Each reply carries 100 extra characters, so its journalled reply is 8 + 100 = 108
    // characters, more than an exchange keeps.
    st.faults.extraText = QByteArray(100, 'Z');
    // This is 123 past capacity, so the first 123 exchanges are dropped and firstSeq is total -
    // Capacity + 1 = 124.
    const int total = int(Journal::Capacity) + 123;
    for (int i = 0; i < total; ++i)
        rig.mod.QNComPXSts(1, 255);
    const Journal& j = rig.mod.journal;
    EXPECT_EQ(j.lastSeq(), std::uint64_t(total));
    EXPECT_EQ(j.firstSeq(), std::uint64_t(total) - Journal::Capacity + 1);
    // at returns nullptr on either side of the kept range.
    EXPECT_EQ(j.at(j.firstSeq() - 1), nullptr);
    EXPECT_EQ(j.at(j.lastSeq() + 1), nullptr);
    const Exchange& x = *j.at(j.firstSeq());
    EXPECT_EQ(x.seq, j.firstSeq());
    // Cut at a fixed size, and said so.
    EXPECT_TRUE(x.replyCut());
    EXPECT_EQ(x.replyKept(), Exchange::ReplyCap);
    EXPECT_EQ(x.replyChars, 108u);
    EXPECT_TRUE(exchangeCell(x, ExchangeColumn::Reply, 0).endsWith("(cut: 108 characters)"));
    // The newest may still take the next request's early characters.
    EXPECT_EQ(j.settledSeq(), j.lastSeq() - 2);
}

TEST(Journal, G3ConfigurationFramesAndRequestWords)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(0x21);
    st.g3Type = 6;
    // One G3 configure call journals two exchanges: frame A, answered and good, then frame B,
    // which is not read back.
    ASSERT_TRUE(rig.mod.QNComPXCnfG3(0x21, 2));
    const Journal& j = rig.mod.journal;
    ASSERT_EQ(j.lastSeq(), 2u);
    EXPECT_EQ(verdictText(*j.at(1)), "good");
    // The station address shows as two hex digits.
    EXPECT_EQ(exchangeAsked(*j.at(1)), "Station 21 G3 configure, key DE");
    EXPECT_EQ(verdictText(*j.at(2)), "nothing read back");
    // A poll to a panel that is not installed still journals exchange 3 with its own description.
    rig.mod.QNComPnlPoll(5);
    EXPECT_EQ(exchangeAsked(*j.at(3)), "Panel 05 poll");
    EXPECT_EQ(exchangeAddress(*j.at(2)), 0x21);
    EXPECT_EQ(exchangeCell(*j.at(2), ExchangeColumn::Bus, 0), "device");
    // Frame B has no reply, so its reply-time cell is empty.
    EXPECT_EQ(exchangeCell(*j.at(2), ExchangeColumn::ReplyTime, 0), "");
}

TEST(Journal, CsvRowsEscapeWhatASpreadsheetWouldRun)
{
    SimRig rig;
    // A reply opening with = would run as a formula in a spreadsheet.
    rig.inst.add<ScriptedDevice>(BusChannel::Blue, "=1+2,\"x\"");
    rig.mod.QNComPXSts(1, 255);
    rig.mod.AwaitQuiet(100, 1000);
    const QString row = exchangeCsvRow(latest(rig), 0);
    // The cell gets a leading apostrophe and is quoted because of its comma, and each inner quote
    // is doubled.
    EXPECT_TRUE(row.contains("\"'=1+2,\"\"x\"\"\"")) << row.toStdString();
    // The row opens with the exchange number and a time at the epoch.
    EXPECT_TRUE(row.startsWith("1,1970-01-01T00:00:00")) << row.toStdString();
    EXPECT_TRUE(row.endsWith("\r\n"));
    // The header has nine columns and, like each row, ends in CRLF.
    EXPECT_EQ(exchangeCsvHeader(), "exchange,time,bus,address,asked,request,reply,verdict,reply_ms\r\n");
}

TEST(Journal, FilterByAddressAndFailures)
{
    SimRig rig;
    rig.inst.add<sim::SimStation>(1);
    rig.mod.QNComPXSts(1, 255);
    // No station answers at 02, so this second exchange fails.
    rig.mod.QNComPXSts(2, 255);
    const Exchange& good = *rig.mod.journal.at(1);
    const Exchange& mute = *rig.mod.journal.at(2);
    struct Case {
        ExchangeFilter filter;
        // Each filter pairs an optional address with a failures-only flag, and an exchange passes
        // only when both hold.
        bool good, mute;
    } cases[] = {
        {{}, true, true},
        {{1, false}, true, false},
        {{2, false}, false, true},
        {{std::nullopt, true}, false, true},
        {{1, true}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.accepts(good), c.good);
        EXPECT_EQ(c.filter.accepts(mute), c.mute);
    }
}
