/*
 * Drives the device simulator through a SimRig: devices are added to rig.inst at a node, the
 * module rig.mod sends commands over rig.link, and each test checks the device's recorded state,
 * the module's reply fields and the frames written. Time runs on rig.clock, so reply windows, wire
 * times and late replies are measured exactly instead of waited for. The DTR line picks which bus
 * the link writes to and hears, and sim::Faults on a device change what reaches the wire. The last
 * tests bound the history that devices keep during long runs.
 */
#include "demo.h"
#include "simrig.h"
#include "stationtypes.h"

#include <gtest/gtest.h>

using namespace qndt;
using test::SimRig;

TEST(SimStation, StatusPollCarriesPilotsAndReturnsTwoBytes)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(0x40);  // a photocell
    // data1 and data2 form the status reply: 0xA0 and 0x0B come back in QNReply as the hex text
    // "A00B".
    st.data1 = 0xA0;
    st.data2 = 0x0B;
    ASSERT_TRUE(rig.mod.QNComPXSts(0x40, 0x5A));
    EXPECT_EQ(st.pilots, 0x5A);
    EXPECT_EQ(st.statusPolls, 1);
    EXPECT_EQ(rig.mod.QNReply, sim::deviceReply("A00B"));
    // Other addresses and other classes are not its business.
    EXPECT_FALSE(rig.mod.QNComPXSts(0x41, 0));
    EXPECT_FALSE(rig.mod.QNComDim(0x40, 1, 2, 3, 4));
    // heard holds a single entry, so neither the poll to 0x41 nor the dimmer command to 0x40 added
    // one.
    EXPECT_EQ(st.heard.size(), 1u);
}

TEST(SimStation, TypeQueriesAndConfigurationFrames)
{
    SimRig rig;
    auto& standard = rig.inst.add<sim::SimStation>(0);
    standard.standardType = 0x3B;
    auto& g3 = rig.inst.add<sim::SimStation>(5);
    g3.g3Type = 0x12;
    g3.g3Revision = 0x21;
    // Sends a raw frame on the blue channel within one device reply window; length is the reply
    // length expected and sumPos where its checksum sits, so the configuration frames below, asked
    // with length 1, expect no usable reply and yield false.
    const auto ask = [&](const QByteArray& frame, int length, int sumPos) {
        return rig.mod.Transact({BusChannel::Blue, frame, length, DeviceReplyWindowMs,
                                 Transaction::Check::DeviceChecksum, sumPos});
    };

    ASSERT_TRUE(ask("[200094]", 6, 4));
    EXPECT_EQ(rig.mod.QNReply, "[3B15]");
    ASSERT_TRUE(ask(DeviceRequest('2', 5, '8'), 8, 6));
    EXPECT_EQ(rig.mod.QNReply, "[122199]");
    EXPECT_FALSE(ask(DeviceRequest('2', 0, '8'), 8, 6));  // a standard station knows no G3 query
    EXPECT_FALSE(ask(DeviceRequest('2', 5, '0'), 6, 4));  // nor a G3 station the standard one

    // Standard configuration: taken and recorded, never answered.
    EXPECT_FALSE(ask("[2004*3E9]", 1, 0));
    // The frame is stored even though nothing answers, and the type follows the frame's contents:
    // still 0x3B after this frame, 0xBB after the next.
    EXPECT_EQ(standard.configurations, std::vector<QByteArray> {"[2004*3E9]"});
    EXPECT_EQ(*standard.standardType, 0x3B);
    EXPECT_FALSE(ask("[2004*BF8]", 1, 0));
    EXPECT_EQ(*standard.standardType, 0xBB);

    // G3: frame B counts only after frame A with the address complement.
    EXPECT_FALSE(ask("[205B0356]", 1, 0));
    EXPECT_EQ(*g3.g3Type, 0x12);
    EXPECT_TRUE(ask("[205AFA8C]", 6, 4));
    EXPECT_FALSE(ask("[205B0356]", 1, 0));
    EXPECT_EQ(*g3.g3Type, 0x03);
    EXPECT_EQ(g3.configurations.size(), 2u);
}

TEST(SimStation, G3StationAnswersForTheAddressesItsTypeOccupies)
{
    SimRig rig;
    auto& g3 = rig.inst.add<sim::SimStation>(0xFE);
    g3.g3Type = 0x01;  // 1 Button Dim: its own address only
    g3.answersFurtherAddresses = true;
    g3.furtherInputs = {0x11, 0x22};
    // With type 0x01 there is no further address, so node 0xFF stays silent even though
    // answersFurtherAddresses is set.
    EXPECT_FALSE(rig.mod.QNComPXSts(0xFF, 0));

    // The configuration call takes the type's index in G3ConfigList, not a type byte.
    const auto kvr5 = std::int16_t(stationtypes::G3ConfigList().indexOf("KVR-5 Zone"));
    ASSERT_TRUE(rig.mod.QNComPXCnfG3(0xFE, kvr5));
    // FE + 1 is FF: the station answers there with furtherInputs[0] and keeps the poll's pilot
    // byte in furtherPilots[0].
    ASSERT_TRUE(rig.mod.QNComPXSts(0xFF, 0x0A));
    EXPECT_EQ(rig.mod.PXInputs, 0x11);
    EXPECT_EQ(g3.furtherPilots[0], 0x0A);
    // The second further address of FE is 00.
    ASSERT_TRUE(rig.mod.QNComPXSts(0x00, 0));
    EXPECT_EQ(rig.mod.PXInputs, 0x22);
    // Further addresses answer status polls only.
    EXPECT_FALSE(rig.mod.QNComPXType(0xFF));

    // Frame B counts only straight after frame A.
    const auto ask = [&](const QByteArray& frame, int length) {
        // The reply's checksum is expected two characters before its end.
        return rig.mod.Transact({BusChannel::Blue, frame, length, DeviceReplyWindowMs,
                                 Transaction::Check::DeviceChecksum, length - 2});
    };
    ASSERT_TRUE(ask(DeviceRequest('2', 0xFE, 'A', "01"), 6));
    // A status poll between frame A and frame B breaks the pair, so the type stays 0x13, as set
    // above.
    ASSERT_TRUE(rig.mod.QNComPXSts(0xFE, 0));
    EXPECT_FALSE(ask(DeviceRequest('2', 0xFE, 'B', "01"), 1));
    EXPECT_EQ(*g3.g3Type, 0x13);
    // And only with the address complement in frame A.
    EXPECT_FALSE(ask(DeviceRequest('2', 0xFE, 'A', "00"), 6));
    EXPECT_FALSE(ask(DeviceRequest('2', 0xFE, 'B', "01"), 1));
    EXPECT_EQ(*g3.g3Type, 0x13);
}

TEST(SimDevices, DimmerMotorAndRelayDevice)
{
    SimRig rig;
    auto& dim = rig.inst.add<sim::SimDimmer>(0x10);
    auto& mtr = rig.inst.add<sim::SimMotor>(8);
    auto& rly = rig.inst.add<sim::SimRelayDevice>(2);

    // 256 lies outside a level's range and arrives as 0; each level fills four hex characters of
    // the frame, so 255 is written "FF00" and 128 "8000".
    ASSERT_TRUE(rig.mod.QNComDim(0x10, 255, 0, 256, 128));
    EXPECT_EQ(dim.levels, (std::array<int, 4> {255, 0, 0, 128}));
    EXPECT_EQ(rig.written().back(), DeviceRequest('A', 0x10, '5', "FF00000000008000"));

    // Motor values wrap to 16 bits: 65536 becomes 0 and -1 becomes 65535, each written as four hex
    // digits, with 4106 as "100A" and 8202 as "200A".
    ASSERT_TRUE(rig.mod.QNComMtr(8, 4106, 65536, -1, 8202));
    ASSERT_EQ(mtr.commands.size(), 1u);
    EXPECT_EQ(mtr.commands[0], (std::array<int, 4> {4106, 0, 65535, 8202}));
    EXPECT_EQ(rig.written().back().mid(5, 16), "100A0000FFFF200A");

    // Mask bits: 2(k-1) switches relay k off, 2(k-1)+1 on.
    const std::pair<int, int> steps[] = {{0x02, 0x01}, {0x20, 0x05}, {0x01, 0x04}, {0x80, 0x0C}, {0x00, 0x0C}};
    // Traced: 0x02 is bit 1, relay 1 on, state 0x01; 0x20 is bit 5, relay 3 on, 0x05; 0x01 is bit
    // 0, relay 1 off, 0x04; 0x80 is bit 7, relay 4 on, 0x0C; 0x00 changes nothing.
    for (const auto& [mask, state] : steps) {
        ASSERT_TRUE(rig.mod.QNComRly(2, std::int16_t(mask)));
        EXPECT_EQ(rly.state, state) << mask;
        EXPECT_EQ(rig.mod.RlySts, state) << mask;
    }
}

TEST(SimPanel, PollStatusAndRelayCommand)
{
    SimRig rig;
    auto& p = rig.inst.add<sim::SimPanel>(0xFE);
    p.extraData[0] = 0xEE;
    std::int16_t on = 1;
    ASSERT_TRUE(rig.mod.QNComPnl(0xFE, 1, 63, on));
    EXPECT_TRUE(p.relays[63]);
    std::int16_t none = 0;
    ASSERT_TRUE(rig.mod.QNComPnl(0xFE, 0, 0, none));
    // Relay 63 is bit 7 of byte 7 of PnlRlySts, since 63 = 8 × 7 + 7.
    EXPECT_EQ(rig.mod.PnlRlySts[7], 0x80);
    // extraData[0] comes back as two hex characters at offset 19 of the reply.
    EXPECT_EQ(rig.mod.QNReply.mid(19, 2), "EE");
    EXPECT_TRUE(rig.mod.QNComPnlPoll(0xFE));
    EXPECT_EQ(rig.mod.QNReply, "A");
    // Panels live on the panel bus only: nothing answers there on DTR off.
    EXPECT_FALSE(rig.mod.QNComPXSts(0xFE, 0));
    // The two panel commands and the poll were heard; the device-bus poll never reached the panel.
    EXPECT_EQ(p.heard.size(), 3u);
}

TEST(SimFaults, EachFaultShowsOnTheWire)
{
    struct Case {
        const char* what;
        std::function<void(sim::Faults&)> set;
        bool answered;      // the transaction succeeds
        bool recorded;      // the device took the request
        bool replyTaken;    // QNReply holds what it sent
    } cases[] = {
        {"none", [](sim::Faults&) {}, true, true, true},
        {"absent", [](sim::Faults& f) { f.absent = true; }, false, false, false},
        {"mute", [](sim::Faults& f) { f.mute = true; }, false, true, false},
        {"late", [](sim::Faults& f) { f.late = true; }, false, true, false},
        {"bad checksum", [](sim::Faults& f) { f.badChecksum = true; }, false, true, true},
        {"extra characters", [](sim::Faults& f) { f.extraChars = true; }, true, true, true},
        {"noise", [](sim::Faults& f) { f.noise = true; }, false, true, true},
    };
    // Each case builds a fresh rig, so no fault carries over into the next case.
    for (const Case& c : cases) {
        SimRig rig;
        auto& st = rig.inst.add<sim::SimStation>(1);
        st.data2 = 0x42;
        c.set(st.faults);
        EXPECT_EQ(rig.mod.QNComPXSts(1, 255), c.answered) << c.what;
        EXPECT_EQ(!st.heard.empty(), c.recorded) << c.what;
        EXPECT_EQ(!rig.mod.QNReply.isEmpty(), c.replyTaken) << c.what;
    }
}

TEST(SimFaults, ExtraCharactersAndLateRepliesStillArrive)
{
    SimRig rig;
    auto& st = rig.inst.add<sim::SimStation>(1);
    st.faults.extraChars = true;
    st.faults.late = true;
    st.faults.lateMs = 40;
    rig.link.write("[2017FF49]");
    const std::int64_t start = rig.clock.nowUs();
    ASSERT_TRUE(rig.link.waitForCharacters(10, start + 100000));
    // The elapsed time adds the request's wire time for 10 characters, a fixed 2000 µs, the 40 ms
    // lateness and the wire time of the 10 characters awaited, which include the two extra ones
    // read after the reply.
    EXPECT_EQ(rig.clock.nowUs() - start, sim::wireTimeUs(10) + 2000 + 40000 + sim::wireTimeUs(10));
    EXPECT_EQ(rig.link.read(), sim::deviceReply("0000") + "5]");
}

TEST(SimBus, DtrChoosesTheBusWrittenToAndHeard)
{
    SimRig rig;
    rig.inst.add<sim::SimStation>(1);
    rig.inst.add<sim::SimPanel>(1);
    // A reply in flight on the device bus is lost when the PC switches away.
    rig.link.setDtr(false);
    // The request goes out on the device bus with DTR off; DTR is switched on 3 ms later, before
    // the reply is complete, and that reply is not kept for a later switch back.
    rig.link.write("[2017FF49]");
    rig.clock.advanceMs(3);
    rig.link.setDtr(true);
    rig.clock.advanceMs(20);
    EXPECT_EQ(rig.link.waitingCount(), 0);
    rig.link.setDtr(false);
    EXPECT_EQ(rig.link.waitingCount(), 0);
}

TEST(SimBus, AnotherMasterIsHeardOnItsOwnBus)
{
    SimRig rig;
    rig.inst.add<sim::SimStation>(1).data2 = 7;
    // With DTR on, the bus this master uses is not heard; with DTR off for 100 ms, both its
    // request and the station's answer arrive.
    rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]"});
    rig.link.setDtr(true);
    rig.link.runForMs(500);
    EXPECT_EQ(rig.link.waitingCount(), 0);
    rig.link.setDtr(false);
    rig.link.runForMs(100);
    // Its request and the station's answer.
    EXPECT_EQ(rig.link.read(), "[2017FF49]" + sim::deviceReply("0007"));

    // A master that talks only to a listening PC keeps quiet in transaction mode.
    SimRig quiet;
    quiet.inst.addMaster(BusChannel::Brown, 50, {"[8A01A]"}).onlyInCaptureMode = true;
    quiet.link.setDtr(true);
    quiet.link.runForMs(300);
    EXPECT_EQ(quiet.link.waitingCount(), 0);
    // After the one-character read length, threshold and handler are set, the handler runs once
    // per character and this master now speaks.
    quiet.link.setReadLength(1);
    quiet.link.setReceiveThreshold(1);
    int events = 0;
    quiet.link.setReceiveHandler([&] { ++events; (void)quiet.link.read(); });
    quiet.link.runForMs(120);
    EXPECT_EQ(events, 14);  // two frames of seven characters
}

TEST(SimDevices, LongRunsKeepOnlyRecentHistory)
{
    SimRig rig;
    rig.link.recordTraffic = false;
    auto& rly = rig.inst.add<sim::SimRelayDevice>(1);
    // 5001 commands in all; the history is trimmed to between 2048 and 4096 entries and still ends
    // with the latest command.
    for (int i = 0; i < 5000; ++i)
        rig.mod.QNComRly(1, 0);
    rig.mod.QNComRly(1, 0x40);
    EXPECT_LE(rly.commands.size(), 4096u);
    EXPECT_GE(rly.commands.size(), 2048u);
    EXPECT_EQ(rly.commands.back(), 0x40);
    EXPECT_LE(rly.heard.size(), 4096u);
    // With recordTraffic false the link's writeLog stays empty.
    EXPECT_TRUE(rig.link.writeLog.empty());
}

TEST(SimDevices, TheDemonstrationKeepsLittleHistory)
{
    SimRig rig;
    rig.link.recordTraffic = false;
    sim::buildDemonstration(rig.inst);
    for (int i = 0; i < 40; ++i) {
        rig.mod.QNComRly(1, 0);
        rig.mod.QNComPXSts(1, 255);
    }
    rig.mod.QNComRly(1, 0x40);
    int relays = 0;
    // The demonstration's devices keep far shorter histories: at most 16 requests heard and 8 to
    // 16 relay commands, still ending with the latest.
    for (const auto& d : rig.inst.devices()) {
        EXPECT_LE(d->heard.size(), 16u);
        if (const auto* r = dynamic_cast<const sim::SimRelayDevice*>(d.get()); r && r->node == 1) {
            ++relays;
            EXPECT_LE(r->commands.size(), 16u);
            EXPECT_GE(r->commands.size(), 8u);
            EXPECT_EQ(r->commands.back(), 0x40);
        }
    }
    // Exactly one relay device of the demonstration sits at node 1.
    EXPECT_EQ(relays, 1);
}
