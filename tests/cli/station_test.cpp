// qndt-cli's station and configure commands against the simulated
// installation on the virtual clock.
#include "clirig.h"
#include "hexcodec.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// Fixture: each TEST_F gets a fresh CliRig, so the simulated installation starts empty in every
// test. Runs within one test share it.
struct CliStation : ::testing::Test {
    test::CliRig rig;
};

} // namespace

TEST_F(CliStation, StandardStationAtZero)
{
    // The expected table turns raw bytes into figures: data1 0x80 prints as 128, and data2 0x05,
    // which has bits 0 and 2 set, prints as inputs 1 and 3.
    auto& s = rig.inst.add<sim::SimStation>(0x00);
    s.standardType = 0x3B;
    s.data1 = 0x80;
    s.data2 = 0x05;
    ASSERT_EQ(rig.run({"station", "--port", "sim"}), cli::ExitDone);
    // written() is compared as a whole, so an extra, missing or reordered frame fails the test.
    EXPECT_EQ(rig.written(), (std::vector<QByteArray> {DeviceRequest('2', 0, '7', "00"), "[200094]"}));
    EXPECT_EQ(rig.out,
              "Station 00, standard\n"
              "  Type        3 Button (code 3, revision B)\n"
              "  Inputs      1 3 (byte 05)\n"
              "  Level 2 s   128\n"
              "  Level 30 s  5\n");
}

TEST_F(CliStation, G3StationWithItsZoneAddresses)
{
    auto& s = rig.inst.add<sim::SimStation>(0x20);
    s.g3Type = 0x13;  // KVR-5 Zone: two further addresses
    s.g3Revision = 0x03;
    s.data2 = 0x04;
    // Zone addresses 21 and 22 are plain stations with their own input bytes. Only the station at
    // 20 carries the G3 type and revision.
    rig.inst.add<sim::SimStation>(0x21).data2 = 0x01;
    rig.inst.add<sim::SimStation>(0x22).data2 = 0x80;
    ASSERT_EQ(rig.run({"station", "--port", "sim", "--g3", "--node", "20", "--json"}), cli::ExitDone);
    // After the poll and the G3 type query of 20, each zone address gets one status poll of its
    // own, in rising order.
    EXPECT_EQ(rig.written(), (std::vector<QByteArray> {DeviceRequest('2', 0x20, '7', "00"), DeviceRequest('2', 0x20, '8'),
                                                       DeviceRequest('2', 0x21, '7', "00"),
                                                       DeviceRequest('2', 0x22, '7', "00")}));
    const QJsonObject doc = rig.json();
    EXPECT_EQ(doc["family"], "g3");
    const QJsonArray a = doc["addresses"].toArray();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0]["type"], "KVR-5 Zone");
    EXPECT_EQ(a[0]["revision"], "03");
    EXPECT_EQ(a[0]["type_code"], "13");
    // data2 0x04 has only bit 2 set and reads as input 3. Address 22's 0x80 has only bit 7 set and
    // reads as 8 further down.
    EXPECT_EQ(a[0]["inputs"], "3");
    EXPECT_EQ(a[1]["role"], "zone");
    EXPECT_EQ(a[1]["node"], "21");
    EXPECT_EQ(a[2]["inputs"], "8");
    // A zone address has no type of its own, so the key holds JSON null rather than being absent
    // or empty.
    EXPECT_TRUE(a[2]["type"].isNull());
}

TEST_F(CliStation, AStationThatDoesNotAnswerIsStatusFour)
{
    // Three stations fail at different points. 30 is absent, 31 answers its poll but not the G3
    // type query, and 32's type calls for a zone address 33 that nothing occupies.
    struct Case {
        QStringList args;
        bool typeAnswers;
        const char* error;
        const char* said;  // the line of the table that says what did not answer
    } cases[] = {
        {{"station", "--port", "sim", "--g3", "--node", "30"}, true,
         "qndt-cli: station 30 did not answer its status poll; ", "  Status      no reply to the status poll\n"},
        {{"station", "--port", "sim", "--g3", "--node", "31"}, false,
         "qndt-cli: station 31 answered its status poll but not its type query; ",
         "  Type        no reply to the type request\n"},
        {{"station", "--port", "sim", "--g3", "--node", "32"}, true,
         "qndt-cli: zone address 33 of station 32 did not answer; ",
         "  Zone 33     inputs no reply to the status poll\n"},
    };
    rig.inst.add<sim::SimStation>(0x31);                 // no G3 type query
    rig.inst.add<sim::SimStation>(0x32).g3Type = 0x10;   // KVR-2 Zone, nobody at 33
    for (const Case& c : cases) {
        // One rig runs every case, and err must start with this case's message, so each run's
        // output replaces the previous one rather than adding to it.
        EXPECT_EQ(rig.run(c.args), cli::ExitNoAnswer) << c.error;
        EXPECT_TRUE(rig.err.startsWith(c.error)) << rig.err.toStdString();
        EXPECT_TRUE(rig.out.contains(QLatin1String(c.said))) << rig.out.toStdString();
    }
}

TEST_F(CliStation, ConfigureIsRefusedWithoutYesOrAKnownType)
{
    rig.inst.add<sim::SimStation>(0x00).standardType = 0x61;
    // These are refused for lack of --yes, for a type name that is not known, and for a G3 type
    // "E" that is not accepted.
    const QStringList cases[] = {
        {"configure", "--port", "sim", "--type", "3"},
        {"configure", "--port", "sim", "--type", "9 Button", "--yes"},
        {"configure", "--port", "sim", "--g3", "--node", "20", "--type", "E", "--yes"},
    };
    // Refusal comes before the port is touched: no frame is written and the virtual clock is still
    // at zero.
    for (const QStringList& args : cases) {
        EXPECT_EQ(rig.run(args), cli::ExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(rig.written().empty());
        EXPECT_EQ(rig.nowMs(), 0);  // not even the idle check
    }
    EXPECT_TRUE(rig.err.contains("configure --help")) << rig.err.toStdString();
}

TEST_F(CliStation, ConfigureSendsTheWindowsFrames)
{
    auto& standard = rig.inst.add<sim::SimStation>(0x00);
    standard.standardType = 0x61;
    // Three spellings of one type are taken alike. Each run shows the same two frames because
    // written() holds only that run's frames.
    for (const char* type : {"3", "3 button", "Configure 3 Button"}) {
        ASSERT_EQ(rig.run({"configure", "--port", "sim", "--type", type, "--yes"}), cli::ExitDone) << type;
        // A poll first: a standard station acknowledges nothing.
        EXPECT_EQ(rig.written(), (std::vector<QByteArray> {DeviceRequest('2', 0, '7', "00"), "[2004*3E9]"})) << type;
        EXPECT_EQ(rig.out, "Station 00: type 3 Button (3) sent. Configuration Complete. Cycle Power On Device.\n");
    }
    // The simulated station stored the type it was sent, so the frame reached it in a form it
    // accepts.
    EXPECT_EQ(standard.standardType, 0x31);

    // Nothing at 00: after --yes the frame still goes out, but it is no success.
    test::CliRig nobody;
    // A second rig with an empty installation: the poll gets no answer, the frame still goes out
    // because --yes was given, and the run ends with ExitNoAnswer.
    ASSERT_EQ(nobody.run({"configure", "--port", "sim", "--type", "3", "--yes"}), cli::ExitNoAnswer);
    EXPECT_EQ(nobody.written(), (std::vector<QByteArray> {DeviceRequest('2', 0, '7', "00"), "[2004*3E9]"}));
    EXPECT_EQ(nobody.out, "Station 00: type 3 Button (3) sent, but probably not taken.\n");
    EXPECT_TRUE(nobody.err.startsWith("qndt-cli: station 00 did not answer a poll just before the configuration, so "
                                      "its type was probably not taken; "))
        << nobody.err.toStdString();
    ASSERT_EQ(nobody.run({"configure", "--port", "sim", "--type", "3", "--yes", "--json"}), cli::ExitNoAnswer);
    // The JSON records both facts separately: the frame went out, and the poll before it had no
    // answer.
    const QJsonObject sent = nobody.json()["configuration"].toArray()[0].toObject();
    EXPECT_EQ(sent["sent"], true);
    EXPECT_EQ(sent["answered_before"], false);

    auto& g3 = rig.inst.add<sim::SimStation>(0x05);
    g3.g3Type = 0x01;
    ASSERT_EQ(rig.run({"configure", "--port", "sim", "--g3", "--node", "05", "--type", "3 Button Dim", "--yes",
                       "--json"}),
              cli::ExitDone);
    // The G3 path writes exactly two frames and no poll before them, unlike the standard path.
    EXPECT_EQ(rig.written(), (std::vector<QByteArray> {"[205AFA8C]", "[205B0356]"}));
    EXPECT_EQ(g3.g3Type, 0x03);
    EXPECT_EQ(rig.json()["configuration"].toArray()[0].toObject()["sent"], true);

    // Nobody acknowledges frame A: the type frame is not sent, and that is said.
    ASSERT_EQ(rig.run({"configure", "--port", "sim", "--g3", "--node", "06", "--type", "0C", "--yes"}),
              cli::ExitNoAnswer);
    // Nothing is installed at 06, so frame A is never acknowledged, and it is the only frame
    // written.
    EXPECT_EQ(rig.written(), std::vector<QByteArray> {DeviceRequest('2', 0x06, 'A', "F9")});
    EXPECT_TRUE(rig.out.isEmpty());
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: station 06 did not acknowledge the configuration within 500 ms, so "
                                   "its type was not written; "));
}
