/*
 * Checks modQNDT's station-type queries and configuration frames against simulated stations: the
 * exact frames written, the reply kept in QNReply, PXInputs, DTR, and the virtual time each call
 * takes. Failed or refused calls must leave fields and the station's stored type unchanged and
 * write nothing beyond what is listed.
 */
#include "simrig.h"
#include "stationtypes.h"

#include <gtest/gtest.h>

using namespace qndt;
using test::SimRig;

namespace {
// Position of an entry in the G3 configuration list, or -1 when it is absent, as QList::indexOf
// gives.
int g3Index(const char* entry)
{
    return int(stationtypes::G3ConfigList().indexOf(QString::fromLatin1(entry)));
}
} // namespace

TEST(StationTransactions, TypeQueries)
{
    SimRig rig;
    auto& standard = rig.inst.add<sim::SimStation>(0);
    standard.standardType = 0x3B;
    auto& g3 = rig.inst.add<sim::SimStation>(1);
    g3.g3Type = 0x12;
    g3.g3Revision = 0x21;

    // With no address, the query reaches the standard station at 00; with an address, it uses the
    // G3 form and reply.
    ASSERT_TRUE(rig.mod.QNComPXType());
    EXPECT_EQ(rig.written().back(), "[200094]");
    EXPECT_EQ(rig.mod.QNReply, "[3B15]");
    EXPECT_EQ(rig.mod.PXInputs, 0x3B);

    ASSERT_TRUE(rig.mod.QNComPXType(1));
    EXPECT_EQ(rig.written().back(), "[20189E]");
    EXPECT_EQ(rig.mod.QNReply, "[122199]");
    EXPECT_EQ(rig.mod.PXInputs, 0x12);
    // DTR is left low after a device query.
    EXPECT_FALSE(rig.link.dtr());

    // No G3 station at 02: a reply window lost, PXInputs kept.
    const std::int64_t start = rig.clock.nowUs();
    EXPECT_FALSE(rig.mod.QNComPXType(2));
    // A missing G3 station costs exactly the device reply window.
    EXPECT_EQ(rig.clock.nowUs() - start, DeviceReplyWindowMs * 1000);
    EXPECT_EQ(rig.mod.PXInputs, 0x12);
    g3.faults.badChecksum = true;
    EXPECT_FALSE(rig.mod.QNComPXType(1));
    EXPECT_EQ(rig.mod.PXInputs, 0x12);
}

TEST(StationTransactions, StandardConfigurationFrame)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"Configure 3 Button", "[2004*3E9]"},
        {"Configure KVR-2 Zone", "[2004*BF8]"},
    };
    for (const auto& [entry, frame] : cases) {
        SimRig rig;
        auto& standard = rig.inst.add<sim::SimStation>(0);
        standard.standardType = 0x61;
        const int index = int(stationtypes::StandardConfigList().indexOf(QString::fromLatin1(entry)));
        // DTR is raised first, so the check below shows that the call itself lowers it.
        rig.link.setDtr(true);
        const std::int64_t start = rig.clock.nowUs();
        rig.mod.QNComPXCnf(std::int16_t(index));
        EXPECT_EQ(rig.written(), std::vector<QByteArray> {frame}) << entry;
        EXPECT_FALSE(rig.link.dtr()) << entry;
        // Nothing is read back: the station gets its second to take the frame.
        EXPECT_EQ((rig.clock.nowUs() - start) / 1000, ConfigurationSettleMs) << entry;
        EXPECT_EQ(standard.configurations, std::vector<QByteArray> {frame}) << entry;
    }
    SimRig rig;
    // Index 13 is one past the 13-entry list, so nothing is written.
    rig.mod.QNComPXCnf(13);
    EXPECT_TRUE(rig.written().empty());
}

TEST(StationTransactions, G3ConfigurationFrames)
{
    SimRig rig;
    auto& g3 = rig.inst.add<sim::SimStation>(5);
    g3.g3Type = 0x12;
    const auto index = std::int16_t(g3Index("3 Button Dim"));

    ASSERT_TRUE(rig.mod.QNComPXCnfG3(5, index));
    // Frame A is written, then frame B, each once. The station's type then becomes the chosen
    // entry's code, 0x03 for 3 Button Dim.
    EXPECT_EQ(rig.written(), (std::vector<QByteArray> {"[205AFA8C]", "[205B0356]"}));
    EXPECT_EQ(rig.mod.QNReply, sim::deviceReply("05"));
    EXPECT_EQ(*g3.g3Type, 0x03);
    ASSERT_TRUE(rig.mod.QNComPXType(5));
    EXPECT_EQ(rig.mod.PXInputs, 0x03);

    // Frame A unanswered: no frame B, and the caller learns it after 500 ms.
    g3.faults.mute = true;
    const std::size_t before = rig.written().size();
    const std::int64_t start = rig.clock.nowUs();
    EXPECT_FALSE(rig.mod.QNComPXCnfG3(5, std::int16_t(g3Index("KVR-5 Zone"))));
    // Without an acknowledgement to frame A, the call spends exactly G3FrameAWindowMs and never
    // sends frame B.
    EXPECT_EQ((rig.clock.nowUs() - start) / 1000, G3FrameAWindowMs);
    ASSERT_EQ(rig.written().size(), before + 1);
    EXPECT_EQ(rig.written().back(), DeviceRequest('2', 5, 'A', "FA"));
    g3.faults.mute = false;
    EXPECT_EQ(*g3.g3Type, 0x03);

    // An acknowledgement later than the window counts as none.
    g3.faults.late = true;
    // An acknowledgement landing exactly at the window's end is already too late.
    g3.faults.lateMs = G3FrameAWindowMs;
    EXPECT_FALSE(rig.mod.QNComPXCnfG3(5, std::int16_t(g3Index("KVR-5 Zone"))));
    EXPECT_EQ(rig.written().size(), before + 2);
    EXPECT_EQ(rig.written().back(), DeviceRequest('2', 5, 'A', "FA"));
    EXPECT_EQ(*g3.g3Type, 0x03);

    // An index outside the list sends nothing.
    EXPECT_FALSE(rig.mod.QNComPXCnfG3(5, 25));
    EXPECT_EQ(rig.written().size(), before + 2);
}
