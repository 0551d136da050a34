// Requests paired with their replies by listening alone, against the
// simulated installation with faults on the virtual clock.
#include "hexcodec.h"
#include "listeningrig.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace qndt;
using test::ListeningRig;

namespace {

struct Expected {
    std::uint64_t requests, replies, failed, missing, noise;
};

void expectFigures(const AddressFigures& f, const BusFigures& bus, const Expected& e, const char* name)
{
    EXPECT_EQ(f.requests, e.requests) << name;
    EXPECT_EQ(f.replies, e.replies) << name;
    EXPECT_EQ(f.failedChecks, e.failed) << name;
    EXPECT_EQ(f.missing, e.missing) << name;
    EXPECT_EQ(bus.noiseChars, e.noise) << name;
    EXPECT_EQ(f.turnaround.count, e.replies) << name;
}

std::size_t bucketOf(double seconds)
{
    TurnaroundTimes t;
    t.observe(std::int64_t(seconds * 1000 + 0.5));
    for (std::size_t i = 0; i < t.counts.size(); ++i)
        if (t.counts[i])
            return i;
    return t.counts.size();
}

} // namespace

// Station 01 polled every 100 ms from 50 ms, heard until 1000 ms: ten
// requests. A frame is taken when the next one begins, so the tenth reply
// (and a mute station's tenth request) is still open at the end.
TEST(PassivePairing, DeviceBusFaultsCountAsTheMasterWouldSeeThem)
{
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> fault;
        Expected expected;
        double replySeconds;  // turnaround: request's last character to reply's last
    } cases[] = {
        {"healthy", [](sim::Faults&) {}, {10, 9, 0, 0, 0}, 0.004},
        {"mute", [](sim::Faults& f) { f.mute = true; }, {9, 0, 0, 8, 0}, 0},
        {"bad checksum", [](sim::Faults& f) { f.badChecksum = true; }, {10, 9, 9, 0, 0}, 0.004},
        // 30 ms after its turnaround: past the 25 ms window, so none.
        {"late", [](sim::Faults& f) { f.late = true; }, {10, 0, 0, 9, 0}, 0},
        {"slow but in time",
         [](sim::Faults& f) {
             f.late = true;
             f.lateMs = 15;
         },
         {10, 9, 0, 0, 0}, 0.019},
        // Three garbage characters before each reply: noise, the reply itself good.
        {"noise", [](sim::Faults& f) { f.noise = true; }, {10, 9, 0, 0, 30}, 0.005},
        {"extra characters", [](sim::Faults& f) { f.extraChars = true; }, {10, 9, 0, 0, 18}, 0.004},
    };
    for (const Case& c : cases) {
        ListeningRig rig;
        c.fault(rig.inst.add<sim::SimStation>(0x01).faults);
        rig.master({DeviceRequest('2', 0x01, '7', "FF")});
        rig.runUntilMs(1000);
        const AddressFigures f = rig.at(0x01, RequestKind::StationStatus);
        expectFigures(f, rig.bus(), c.expected, c.name);
        if (c.expected.replies > 0) {
            EXPECT_EQ(f.turnaround.counts[bucketOf(c.replySeconds)], c.expected.replies) << c.name;
            EXPECT_EQ(f.turnaround.sumMs, std::uint64_t(c.replySeconds * 1000 + 0.5) * c.expected.replies) << c.name;
        }
        const bool good = c.expected.replies > c.expected.failed;
        EXPECT_EQ(f.lastGoodReplyWallMs.has_value(), good) << c.name;
        // The request's ten characters take 2.6 ms at 38400 baud; the capture
        // stamps them to the millisecond.
        constexpr std::int64_t RequestMs = 2;
        if (good) {  // the ninth reply ended at 850 ms plus the request and the turnaround
            EXPECT_EQ(*f.lastGoodReplyWallMs,
                      ListeningRig::WallAnchorMs + 850 + RequestMs + std::int64_t(c.replySeconds * 1000 + 0.5))
                << c.name;
        }
        // Nothing else was asked of anyone.
        EXPECT_EQ(rig.figures.addresses.size(), c.expected.requests ? 1u : 0u) << c.name;
    }
}

// The panel bus, where each kind of request has its own window: a status
// read gets 200 ms, a poll 25 ms for its one answer character.
TEST(PassivePairing, PanelBusWindowsFollowTheKindOfRequest)
{
    struct Case {
        const char* name;
        QByteArray request;
        RequestKind kind;
        int periodMs;
        std::function<void(sim::SimPanel&)> setUp;
        Expected expected;
        double replySeconds;  // turnaround
    } cases[] = {
        // Status reads every second until 5 s: the fifth reply is still open.
        {"status", PanelRequest(0x05, "25"), RequestKind::PanelStatus, 1000, [](sim::SimPanel&) {},
         {5, 4, 0, 0, 0}, 0.011},
        {"status, 100 ms late: within 200 ms", PanelRequest(0x05, "25"), RequestKind::PanelStatus, 1000,
         [](sim::SimPanel& p) {
             p.faults.late = true;
             p.faults.lateMs = 100;
         },
         {5, 4, 0, 0, 0}, 0.111},
        {"status, 250 ms late", PanelRequest(0x05, "25"), RequestKind::PanelStatus, 1000,
         [](sim::SimPanel& p) {
             p.faults.late = true;
             p.faults.lateMs = 250;
         },
         {5, 0, 0, 4, 0}, 0},
        {"status, bad checksum", PanelRequest(0x05, "25"), RequestKind::PanelStatus, 1000,
         [](sim::SimPanel& p) { p.faults.badChecksum = true; }, {5, 4, 4, 0, 0}, 0.011},
        {"status, mute", PanelRequest(0x05, "25"), RequestKind::PanelStatus, 1000,
         [](sim::SimPanel& p) { p.faults.mute = true; }, {4, 0, 0, 3, 0}, 0},
        // Polls every 100 ms until 5 s; each is taken when the next begins.
        {"poll", PanelRequest(0x05, "A"), RequestKind::PanelPoll, 100, [](sim::SimPanel&) {}, {49, 49, 0, 0, 0},
         0.004},
        {"poll, mute", PanelRequest(0x05, "A"), RequestKind::PanelPoll, 100,
         [](sim::SimPanel& p) { p.faults.mute = true; }, {49, 0, 0, 49, 0}, 0},
        {"poll, 30 ms late", PanelRequest(0x05, "A"), RequestKind::PanelPoll, 100,
         [](sim::SimPanel& p) {
             p.faults.late = true;
             p.faults.lateMs = 30;
         },
         {49, 0, 0, 49, 0}, 0},
        {"poll, answered '<'", PanelRequest(0x05, "A"), RequestKind::PanelPoll, 100,
         [](sim::SimPanel& p) { p.faults.badChecksum = true; }, {49, 49, 49, 0, 0}, 0.004},
        // The master takes the first character after its poll as the answer,
        // and so does the watch: noise before the answer spoils it.
        {"poll, noise first", PanelRequest(0x05, "A"), RequestKind::PanelPoll, 100,
         [](sim::SimPanel& p) { p.faults.noise = true; }, {49, 49, 49, 0, 49 * 3}, 0.004},
    };
    for (const Case& c : cases) {
        ListeningRig rig(BusChannel::Brown);
        c.setUp(rig.inst.add<sim::SimPanel>(0x05));
        rig.master({c.request}, c.periodMs);
        rig.runUntilMs(5000);
        const AddressFigures f = rig.at(0x05, c.kind);
        expectFigures(f, rig.bus(), c.expected, c.name);
        if (c.expected.replies > 0) {
            EXPECT_EQ(f.turnaround.counts[bucketOf(c.replySeconds)], c.expected.replies) << c.name;
        }
    }
}

TEST(PassivePairing, FramesNoiseCutFramesAndCorruptRequestsOfTheBus)
{
    ListeningRig rig;
    rig.inst.add<sim::SimStation>(0x01);
    rig.inst.add<sim::SimStation>(0x02);
    const QByteArray longLine = "[" + QByteArray(RxCapture::MaxFrameChars + 99, 'x');
    rig.master({DeviceRequest('2', 0x01, '7', "FF"),
                "[2017",                                  // cut by the next frame
                "[2027FF00]",                             // station 02's poll with a wrong checksum
                QByteArray("[\x01\x02]", 4),              // no frame: noise
                longLine},                                // cut, and 100 characters past the capture's cap
               200);
    rig.runUntilMs(1053);  // station 01's second poll has begun

    const BusFigures bus = rig.bus();
    EXPECT_EQ(bus.frames, 6u);  // poll, reply and the four others
    EXPECT_EQ(bus.cutFrames, 2u);
    EXPECT_EQ(bus.corruptRequests, 1u);
    EXPECT_EQ(bus.noiseChars, 4u + 100u);
    const AddressFigures f = rig.at(0x01, RequestKind::StationStatus);
    EXPECT_EQ(f.requests, 1u);
    EXPECT_EQ(f.replies, 1u);
    // A corrupt request is nobody's: station 02 was not asked.
    EXPECT_EQ(rig.figures.addresses.count({BusChannel::Blue, 0x02, RequestKind::StationStatus}), 0u);
}

TEST(PassivePairing, ListeningBeginsOrBeginsAgainMidFrame)
{
    // The master talks whether the PC listens or not. The PC opens the port
    // 1 ms into the first poll; loses it at 250 ms, during the third; and
    // has it back 1 ms into the fourth.
    ListeningRig rig;
    rig.inst.add<sim::SimStation>(0x01).faults.mute = true;
    rig.master({DeviceRequest('2', 0x01, '7', "FF")}, 100, 0);
    rig.link.close();
    rig.link.runUntil(1000);
    rig.link.open();
    rig.runUntilMs(250);
    // Poll 2 heard whole; the half of poll 1 is neither a frame nor noise.
    EXPECT_EQ(rig.bus().frames, 1u);
    EXPECT_EQ(rig.at(0x01, RequestKind::StationStatus).requests, 1u);

    rig.link.close();
    rig.link.runUntil(301000);
    rig.link.open();
    rig.pairing.restart();
    rig.runUntilMs(650);
    // Poll 2, still waiting for the frame after it, is dropped unjudged; the
    // halves of polls 3 and 4 count as nothing; poll 5 is found unanswered
    // when poll 6 completes.
    const AddressFigures f = rig.at(0x01, RequestKind::StationStatus);
    EXPECT_EQ(f.requests, 3u);
    EXPECT_EQ(f.missing, 1u);
    EXPECT_EQ(rig.bus().frames, 3u);
    EXPECT_EQ(rig.bus().noiseChars, 0u);
    EXPECT_EQ(rig.bus().cutFrames, 0u);
}

TEST(PassivePairing, WhateverTheBusSendsTheFiguresStayConsistentAndBounded)
{
    WatchFigures figures;
    PassivePairing pairing(figures, 0);
    std::mt19937 random(24);
    // Frames of every kind to every address, good and bad, cut and noisy.
    std::int64_t nowMs = 0;
    for (int i = 0; i < 40000; ++i) {
        const int address = int(random() % 256);
        QByteArray frame;
        switch (random() % 6) {
        case 0: frame = DeviceRequest("2A9B"[random() % 4], address, "7540AB"[random() % 6], "FF"); break;
        case 1: frame = PanelRequest(address, QList<QByteArray> {"A", "25", "1005" "11", "77"}[random() % 4]); break;
        case 2: frame = "[" + Hex2(address) + "12" + QByteArray::number(int(random() % 256), 16).toUpper() + "]"; break;
        case 3: frame = DeviceRequest('2', address, '7', "FF").left(int(random() % 10)); break;
        case 4:
            for (int n = int(random() % 40); n > 0; --n)
                frame += char(random() % 256);
            break;
        default: frame = DeviceRequest('2', address, "0478AB"[random() % 6], random() % 2 ? "FF" : ""); break;
        }
        const BusChannel bus = random() % 2 ? BusChannel::Blue : BusChannel::Brown;
        for (const char c : frame)
            pairing.take(QByteArray(1, c), nowMs += std::int64_t(random() % 30), bus);
    }
    EXPECT_LE(figures.addresses.size(), std::size_t(2 * 256 * RequestKindCount));
    EXPECT_GT(figures.addresses.size(), 1000u);  // the traffic reached many of them
    EXPECT_LE(figures.buses.size(), 2u);
    std::uint64_t replies = 0;
    for (const auto& [key, f] : figures.addresses) {
        EXPECT_LE(f.replies + f.missing, f.requests);
        EXPECT_LE(f.failedChecks, f.replies);
        EXPECT_EQ(f.turnaround.count, f.replies);
        std::uint64_t inBuckets = 0;
        for (const std::uint64_t n : f.turnaround.counts)
            inBuckets += n;
        EXPECT_EQ(inBuckets, f.replies);
        EXPECT_EQ(f.turnaround.counts.back(), 0u);  // nothing past its window counts as a reply
        replies += f.replies;
    }
    EXPECT_GT(replies, 0u);
}
