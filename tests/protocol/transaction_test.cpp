#include "scripteddevice.h"
#include "simrig.h"

#include <gtest/gtest.h>

using namespace qndt;
using test::ScriptedDevice;
using test::SimRig;

namespace {

std::int64_t elapsedMsOf(SimRig& rig, const std::function<void()>& call)
{
    const std::int64_t start = rig.clock.nowUs();
    call();
    return (rig.clock.nowUs() - start) / 1000;
}

} // namespace

TEST(Transaction, SilentDeviceCostsExactlyItsWindow)
{
    SimRig rig;
    std::int16_t state = 1;
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::int64_t windowMs;
    } cases[] = {
        {"station", [&] { return rig.mod.QNComPXSts(9, 255); }, 25},
        {"dimmer", [&] { return rig.mod.QNComDim(9, 255, 255, 255, 255); }, 25},
        {"motor", [&] { return rig.mod.QNComMtr(9, 0, 0, 0, 0); }, 25},
        {"relay device", [&] { return rig.mod.QNComRly(9, 0); }, 25},
        {"panel poll", [&] { return rig.mod.QNComPnlPoll(9); }, 25},
        {"panel status", [&] { return rig.mod.QNComPnl(9, 0, 0, state); }, 200},
        {"panel relay command", [&] { return rig.mod.QNComPnl(9, 1, 3, state); }, 750},
    };
    for (const Case& c : cases) {
        const std::int64_t start = rig.clock.nowUs();
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(rig.clock.nowUs() - start, c.windowMs * 1000) << c.what;
    }
    EXPECT_TRUE(rig.mod.QNReply.isEmpty());
}

TEST(Transaction, DeviceBusOutcomeTable)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(1);
    st.data1 = 0x12;
    st.data2 = 0x34;

    // In time and good: fields written.
    ASSERT_TRUE(rig.mod.QNComPXSts(1, 255));
    EXPECT_EQ(rig.mod.PXLevel02, 0x12);
    EXPECT_EQ(rig.mod.PXInputs, 0x34);
    EXPECT_EQ(rig.mod.PXLevel30, 0x34);
    const QByteArray good = rig.mod.QNReply;
    EXPECT_EQ(good.size(), 8);
    EXPECT_EQ(rig.link.dtr(), false);

    // In time, bad check: QNReply takes the text, fields stay.
    st.data1 = 0x55;
    st.data2 = 0x66;
    st.faults.badChecksum = true;
    EXPECT_FALSE(rig.mod.QNComPXSts(1, 255));
    EXPECT_NE(rig.mod.QNReply, good);
    EXPECT_TRUE(rig.mod.QNReply.startsWith("[5566"));
    EXPECT_EQ(rig.mod.PXLevel02, 0x12);
    EXPECT_EQ(rig.mod.PXInputs, 0x34);
    const QByteArray rejected = rig.mod.QNReply;

    // Too few characters in the window: nothing changes.
    st.faults.badChecksum = false;
    st.faults.mute = true;
    EXPECT_FALSE(rig.mod.QNComPXSts(1, 255));
    EXPECT_EQ(rig.mod.QNReply, rejected);
    EXPECT_EQ(rig.mod.PXInputs, 0x34);

    // Late: the reply lands after the window and is not taken.
    st.faults.mute = false;
    st.faults.late = true;
    EXPECT_FALSE(rig.mod.QNComPXSts(1, 255));
    EXPECT_EQ(rig.mod.QNReply, rejected);
    EXPECT_EQ(rig.mod.PXInputs, 0x34);
}

TEST(Transaction, ReplyCompletingExactlyAtTheWindowIsLate)
{
    // The eighth character lands at 25.000 ms after the write: too late.
    // One microsecond earlier and it is in time.
    for (const auto& [turnaroundShift, expected] : {std::pair {0, false}, std::pair {-1, true}}) {
        SimRig rig;
        auto& st = rig.inst.add<sim::SimStation>(1);
        st.turnaroundUs = int(25000 - sim::wireTimeUs(10) - sim::wireTimeUs(8)) + turnaroundShift;
        EXPECT_EQ(rig.mod.QNComPXSts(1, 255), expected) << turnaroundShift;
        EXPECT_EQ(rig.mod.QNReply.isEmpty(), !expected);
    }
}

namespace {
// A virtual clock whose sleeper always wakes wakeLateUs after the moment it
// asked for, as a thread held up by a busy host does.
class LateWakingClock final : public Clock {
public:
    explicit LateWakingClock(std::int64_t wakeLateUs) : lateUs_(wakeLateUs) {}
    std::int64_t nowUs() const override { return now_; }
    void sleepUntil(std::int64_t deadlineUs) override { now_ = std::max(now_, deadlineUs + lateUs_); }

private:
    std::int64_t lateUs_;
    std::int64_t now_ = 0;
};
} // namespace

TEST(Transaction, ReplyIsJudgedByWhenItArrivedNotWhenItWasNoticed)
{
    // The waiting thread wakes 30 ms late every time; the eighth character
    // arrives 1 us inside the window, at its edge, or 1 us after it.
    for (const auto& [shiftUs, inTime] : {std::pair {-1, true}, std::pair {0, false}, std::pair {1, false}}) {
        SCOPED_TRACE(shiftUs);
        LateWakingClock clock(30000);
        sim::SimInstallation inst;
        sim::SimLink link(clock, inst);
        modQNDT mod(link, clock);
        link.open();
        auto& st = inst.add<sim::SimStation>(1);
        st.data2 = 0x21;
        st.turnaroundUs = int(25000 - sim::wireTimeUs(10) - sim::wireTimeUs(8)) + shiftUs;

        const std::int64_t start = clock.nowUs();
        EXPECT_EQ(mod.QNComPXSts(1, 255), inTime);
        // The sleeper first woke 30 ms after the reply's first character:
        // well past the window.
        EXPECT_GT(clock.nowUs() - start, 25000 + 20000);
        EXPECT_EQ(mod.QNReply.isEmpty(), !inTime);
        EXPECT_EQ(mod.PXInputs, inTime ? 0x21 : 0);
        // The reply time is the device's, not the sleeper's.
        EXPECT_EQ(mod.LastReplyUs, 25000 + shiftUs);
    }
}

TEST(Transaction, ExtraCharactersEnterTheChecksum)
{
    // A nine-character reply is summed over its first six characters.
    QByteArray reply;
    for (int data = 0x1234; reply.isEmpty() && data < 0x1334; ++data) {
        for (char d : QByteArray("0123456789ABCDEF")) {
            const QByteArray six = "[" + Hex4(data) + d;
            const QByteArray sum = Hex2(DeviceChecksum(six));
            if (sum[0] == d) {
                reply = six + sum.mid(1) + "]]";
                break;
            }
        }
    }
    ASSERT_EQ(reply.size(), 9);

    SimRig rig;
    rig.inst.add<ScriptedDevice>(BusChannel::Blue, reply).burst = true;
    ASSERT_TRUE(rig.mod.QNComPXSts(1, 255));
    EXPECT_EQ(rig.mod.QNReply, reply);
    EXPECT_EQ(rig.mod.PXLevel02, HexByteVal(reply.mid(1, 2)));
    EXPECT_EQ(rig.mod.PXInputs, HexByteVal(reply.mid(3, 2)));

    // The same reply with its stray character dropped no longer passes.
    SimRig rig8;
    rig8.inst.add<ScriptedDevice>(BusChannel::Blue, reply.left(8)).burst = true;
    EXPECT_FALSE(rig8.mod.QNComPXSts(1, 255));
}

TEST(Transaction, SecondFailedPollKeepsFirstPollsFields)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(3);  // a photocell
    st.data1 = 200;
    st.data2 = 100;
    ASSERT_TRUE(rig.mod.QNComPXSts(3, 0));
    st.faults.absent = true;
    EXPECT_FALSE(rig.mod.QNComPXSts(3, 0));
    EXPECT_EQ(rig.mod.PXLevel02, 200);
    EXPECT_EQ(rig.mod.PXLevel30, 100);
    EXPECT_EQ(rig.mod.PXInputs, 100);
}

TEST(Transaction, PanelBusOutcomeTable)
{
    SimRig rig;
    auto& panel = rig.inst.add<sim::SimPanel>(2);
    panel.relays[0] = panel.relays[9] = panel.relays[63] = true;
    std::int16_t none = 0;

    ASSERT_TRUE(rig.mod.QNComPnl(2, 0, 0, none));
    EXPECT_EQ(rig.link.dtr(), true);
    EXPECT_EQ(rig.mod.QNReply.size(), 36);
    EXPECT_EQ(rig.mod.PnlRlySts[0], 0x01);
    EXPECT_EQ(rig.mod.PnlRlySts[1], 0x02);
    EXPECT_EQ(rig.mod.PnlRlySts[7], 0x80);

    panel.relays[9] = false;
    panel.faults.badChecksum = true;
    EXPECT_FALSE(rig.mod.QNComPnl(2, 0, 0, none));
    EXPECT_EQ(rig.mod.QNReply.size(), 36);
    EXPECT_EQ(rig.mod.PnlRlySts[1], 0x02);

    panel.faults.badChecksum = false;
    panel.faults.late = true;  // 800 ms: past even the relay command window
    const auto t = elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComPnl(2, 0, 0, none)); });
    EXPECT_EQ(t, 200);
    EXPECT_EQ(rig.mod.PnlRlySts[1], 0x02);
}

TEST(Transaction, RelayCommandPausesAfterEveryOutcome)
{
    SimRig rig;
    auto& dev = rig.inst.add<sim::SimRelayDevice>(1);
    const auto quick = elapsedMsOf(rig, [&] { EXPECT_TRUE(rig.mod.QNComRly(1, 0)); });
    const auto commanded = elapsedMsOf(rig, [&] { EXPECT_TRUE(rig.mod.QNComRly(1, 2)); });
    EXPECT_EQ(commanded - quick, 75);
    EXPECT_EQ(rig.mod.RlySts, 1);

    dev.faults.badChecksum = true;
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComRly(1, 5)); }), quick + 75);
    dev.faults.absent = true;
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComRly(1, 5)); }), 25 + 75);
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComRly(1, 0)); }), 25);
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComRly(1, -3)); }), 25);
    EXPECT_EQ(rig.mod.RlySts, 1);
}

TEST(Transaction, PanelRelayCommandRewritesAnOffState)
{
    SimRig rig;
    auto& panel = rig.inst.add<sim::SimPanel>(1);
    panel.relays[5] = true;

    std::int16_t off = 2;
    EXPECT_TRUE(rig.mod.QNComPnl(1, -1, 5, off));
    EXPECT_EQ(off, 0);
    EXPECT_EQ(rig.written().back(), "[5501100501]");
    EXPECT_FALSE(panel.relays[5]);
    EXPECT_EQ(rig.mod.QNReply, "[2F]");

    std::int16_t on = 1;
    panel.faults.absent = true;  // the on command stays pending when it fails
    EXPECT_FALSE(rig.mod.QNComPnl(1, 1, 5, on));
    EXPECT_EQ(on, 1);
    EXPECT_EQ(rig.written().back(), "[9601100511]");

    off = 2;  // ...while an off command is used up whatever the outcome
    EXPECT_FALSE(rig.mod.QNComPnl(1, 1, 5, off));
    EXPECT_EQ(off, 0);
}

TEST(Transaction, PanelPollAcceptsOnlyItsCharacterClasses)
{
    for (char c : QByteArray("0;Az9Za:")) {
        SimRig rig;
        rig.inst.add<sim::SimPanel>(1).pollReply = c;
        EXPECT_TRUE(rig.mod.QNComPnlPoll(1)) << c;
    }
    for (char c : QByteArray("[<] @`{/")) {
        SimRig rig;
        rig.inst.add<sim::SimPanel>(1).pollReply = c;
        EXPECT_FALSE(rig.mod.QNComPnlPoll(1)) << c;
        EXPECT_EQ(rig.mod.QNReply, QByteArray(1, c));
    }
    // Only the first character counts.
    SimRig rig;
    auto& p = rig.inst.add<sim::SimPanel>(1);
    p.faults.extraChars = true;
    p.faults.extraText = "[[";
    EXPECT_TRUE(rig.mod.QNComPnlPoll(1));
}

TEST(Transaction, AnythingTheBusSendsIsSurvived)
{
    // Garbage of every length and byte value, on both buses: never a crash,
    // never a success.
    SimRig rig;
    QByteArray junk;
    std::uint32_t seed = 12345;
    for (int len = 0; len < 600; len += 7) {
        junk.clear();
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            junk += char(seed >> 24);
        }
        if (!junk.isEmpty() && (uchar(junk[0]) < '0'))
            junk[0] = '[';
        auto& dev = rig.inst.add<ScriptedDevice>(BusChannel::Blue, junk);
        auto& pnl = rig.inst.add<ScriptedDevice>(BusChannel::Brown, junk);
        std::int16_t st = 0;
        const auto inputs = rig.mod.PXInputs;
        const auto relays = rig.mod.RlySts;
        const auto panel = rig.mod.PnlRlySts;
        if (!rig.mod.QNComPXSts(1, 255)) {
            EXPECT_EQ(rig.mod.PXInputs, inputs) << len;
        }
        if (!rig.mod.QNComRly(1, 0)) {
            EXPECT_EQ(rig.mod.RlySts, relays) << len;
        }
        if (!rig.mod.QNComPnl(1, 0, 0, st)) {
            EXPECT_EQ(rig.mod.PnlRlySts, panel) << len;
        }
        EXPECT_LE(rig.mod.QNReply.size(), std::max<qsizetype>(36, len));
        dev.faults.absent = pnl.faults.absent = true;
    }
}

// A port pulled out mid-run: every transaction fails in its own time without
// touching a field, the loss is reported once, and the port opens again only
// once it is plugged back in.
TEST(Transaction, LostPortFailsInTimeAndChangesNothing)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(1);
    auto& pnl = rig.inst.add<sim::SimPanel>(1);
    st.data2 = 0x5A;
    pnl.relays[9] = true;
    std::int16_t state = 0;
    ASSERT_TRUE(rig.mod.QNComPXSts(1, 255));
    ASSERT_TRUE(rig.mod.QNComPnl(1, 0, 0, state));
    int losses = 0;
    rig.link.setLostHandler([&] { ++losses; });

    // Pulled while the station's reply is on its way.
    const auto writes = rig.link.writeLog.size();
    rig.link.unplugAt(rig.clock.nowUs() + 1000);
    st.data2 = 0x11;
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComPXSts(1, 255)); }), 25);
    EXPECT_TRUE(rig.mod.PortLost());
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(rig.mod.PXInputs, 0x5A);
    EXPECT_EQ(rig.link.writeLog.size(), writes + 1);  // the request went out before the pull

    pnl.relays[9] = false;
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComPnl(1, 0, 0, state)); }), 200);
    EXPECT_EQ(rig.mod.PnlRlySts[1], 0x02);
    EXPECT_EQ(elapsedMsOf(rig, [&] { EXPECT_FALSE(rig.mod.QNComRly(1, 1)); }), 25 + 75);
    EXPECT_EQ(rig.link.writeLog.size(), writes + 1);  // nothing goes out through a lost port
    EXPECT_EQ(losses, 1);

    rig.mod.ClosePort();
    EXPECT_FALSE(rig.mod.PortLost());
    EXPECT_FALSE(rig.link.open().ok());  // still unplugged
    rig.link.setAvailable(true);
    ASSERT_TRUE(rig.link.open().ok());
    EXPECT_TRUE(rig.mod.QNComPXSts(1, 255));
    EXPECT_EQ(rig.mod.PXInputs, 0x11);
    EXPECT_EQ(losses, 1);
}

// A reply counts only when it is framed as its dialect frames it, whatever
// its checksum says: each case below carries a checksum that matches.
TEST(Transaction, OnlyAFramedReplyCounts)
{
    auto station = [](const QByteArray& five, char close) {
        return five + Hex2(DeviceChecksum(five)) + close;
    };
    auto panelStatus = [](const QByteArray& body) { return "[" + Hex2(PanelChecksum(body)) + body; };
    const QByteArray data32 = QByteArray(32, '0');
    struct Case {
        const char* what;
        BusChannel bus;
        QByteArray reply;
        bool ok;
    } cases[] = {
        {"station, framed", BusChannel::Blue, station("[1234", ']'), true},
        {"station, lower-case digits", BusChannel::Blue, station("[ab34", ']'), true},
        {"station, no opening", BusChannel::Blue, station("(1234", ']'), false},
        {"station, no closing", BusChannel::Blue, station("[1234", ')'), false},
        {"station, a letter that is no digit", BusChannel::Blue, station("[12G4", ']'), false},
        {"station, a space", BusChannel::Blue, station("[12 4", ']'), false},
        {"station, a bracket inside", BusChannel::Blue, station("[1[34", ']'), false},
        {"panel status, framed", BusChannel::Brown, panelStatus(data32 + "]"), true},
        {"panel status, no closing", BusChannel::Brown, panelStatus(data32 + "0"), false},
        {"panel status, no digit", BusChannel::Brown, panelStatus("0000Z" + data32.left(27) + "]"), false},
    };
    for (const Case& c : cases) {
        SimRig rig;
        rig.inst.add<ScriptedDevice>(c.bus, c.reply).burst = true;
        std::int16_t none = 0;
        const bool ok = c.bus == BusChannel::Blue ? rig.mod.QNComPXSts(1, 255) : rig.mod.QNComPnl(1, 0, 0, none);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(rig.mod.QNReply, c.reply) << c.what;
        EXPECT_EQ(rig.mod.PXInputs, c.ok && c.bus == BusChannel::Blue ? 0x34 : 0) << c.what;
    }

    // Eight random bytes from every address: none of them is a station.
    SimRig rig;
    auto& noisy = rig.inst.add<ScriptedDevice>(BusChannel::Blue, QByteArray());
    noisy.burst = true;
    std::uint32_t seed = 2024;
    int passed = 0;
    for (int i = 0; i < 4000; ++i) {
        noisy.reply.clear();
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1103515245u + 12345u;
            noisy.reply += char(seed >> 24);
        }
        passed += rig.mod.QNComPXSts(1, 255) ? 1 : 0;
    }
    EXPECT_EQ(passed, 0);
}

// Characters that arrive while the request is still on the wire cannot be its
// reply: a station answering just after its window must not answer for the
// next address, nor be read as part of that address's reply.
TEST(Transaction, WhatArrivesBeforeTheRequestLeftTheWireIsNoReply)
{
    for (bool nextPresent : {false, true}) {
        SCOPED_TRACE(nextPresent);
        SimRig rig;
        auto& late = rig.inst.add<sim::SimStation>(1);
        late.data2 = 0x11;
        // Its reply lands wholly while the request to 02 is on the wire.
        late.turnaroundUs = 22500;
        auto& next = rig.inst.add<sim::SimStation>(2);
        next.data2 = 0x22;
        next.faults.absent = !nextPresent;

        EXPECT_FALSE(rig.mod.QNComPXSts(1, 255));
        EXPECT_EQ(rig.mod.QNComPXSts(2, 255), nextPresent);
        EXPECT_EQ(rig.mod.PXInputs, nextPresent ? 0x22 : 0);
        if (nextPresent) {
            EXPECT_EQ(rig.mod.QNReply.size(), 8);
            EXPECT_EQ(rig.mod.LastReplyUs, sim::wireTimeUs(10) + 2000 + sim::wireTimeUs(8));
        }
    }
}
