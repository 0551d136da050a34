// qndt-cli's commands run against the simulated installation on the virtual
// clock: the frames they send and what they print.
#include "clirig.h"
#include "hexcodec.h"
#include "scanengine.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// Each fixture test gets a fresh rig, so no simulated device, clock time or write log carries over
// from one test to the next.
struct Cli : ::testing::Test {
    test::CliRig rig;
};

// The data every dimmer probe carries; after probes and polls with it, the scan test finds all
// four dimmer levels at 255.
const QByteArray Full = "FF00FF00FF00FF00";

} // namespace

// PrintTo sits in QString's namespace so that gtest finds it by argument-dependent lookup and
// prints QStrings as quoted text in failure messages.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QStringList lines(const QString& text)
{
    // Empty parts are dropped, so the trailing newline of the last line adds no empty entry.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(CliPort, NamesNumbersAndSim)
{
    struct Case {
        const char* given;
        bool ok;
        bool simulated;
        const char* systemName;
    } cases[] = {
        {"sim", true, true, ""},
#ifdef _WIN32
        {"1", true, false, "COM1"},
        {"8", true, false, "COM8"},
#else
        {"1", true, false, "/dev/ttyS0"},
        {"8", true, false, "/dev/ttyS7"},
#endif
        {"/dev/ttyUSB0", true, false, "/dev/ttyUSB0"},
        {"COM3", true, false, "COM3"},
        {"0", false, false, ""},
        {"9", false, false, ""},
    };
    for (const Case& c : cases) {
        QString error;
        const auto spec = cli::ParsePort(QString::fromLatin1(c.given), &error);
        ASSERT_EQ(spec.has_value(), c.ok) << c.given;
        if (!c.ok) {
            EXPECT_TRUE(error.contains("1 to 8")) << c.given;
            continue;
        }
        EXPECT_EQ(spec->simulated, c.simulated) << c.given;
        EXPECT_EQ(spec->systemName, QString::fromLatin1(c.systemName)) << c.given;
    }
}

TEST_F(Cli, BadUsageIsOneLineThatSaysWhatToDo)
{
    // Each case is a missing command, an unknown command, a missing or conflicting option, or an
    // out-of-range value. Every one must fail before the link is touched.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"idle"},
        {"scan", "--port", "sim"},
        {"scan", "--port", "sim", "--local", "--network"},
        {"scan", "--port", "sim", "--local", "--cycles", "0"},
        {"scan", "--port", "sim", "--local", "--cycles", "3", "--seconds", "1"},
        {"scan", "--port", "sim", "--local", "--seconds", "-1"},
        {"discover", "--port", "sim", "--local", "--json", "--csv"},
        {"discover", "--port", "sim", "--local", "--count", "3"},
        {"discover", "--port"},
        {"monitor", "--port", "sim", "--bus", "both"},
        {"monitor", "--port", "sim", "--decode=yes"},
        {"station", "--port", "sim", "--node", "FF"},
        {"station", "--port", "sim", "--node", "20"},
        {"configure", "--port", "sim"},
        {"idle", "--port", "9"},
        {"ports", "extra"},
    };
    for (const QStringList& args : cases) {
        // Every case is held to the same shape: usage status, nothing on standard output, and a
        // single stderr line that starts with the program's name and carries a hint after "; ".
        EXPECT_EQ(rig.run(args), cli::ExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(rig.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(rig.err.startsWith("qndt-cli: ")) << rig.err.toStdString();
        EXPECT_EQ(rig.err.count('\n'), 1) << rig.err.toStdString();
        EXPECT_TRUE(rig.err.contains("; ")) << rig.err.toStdString();
        EXPECT_TRUE(rig.link.writeLog.empty());
    }
}

// The rough edges a script meets, each with the one line it gets.
TEST_F(Cli, ArgumentsThatAreNotWhatTheySeem)
{
    struct Case {
        QStringList args;
        const char* err;
    } cases[] = {
        // A value never begins with "--".
        {{"idle", "--port", "--count", "3"},
         "--port needs a value (P) before '--count'; see 'qndt-cli idle --help'"},
        {{"monitor", "--port", "sim", "--count", "--json"},
         "--count needs a value (N) before '--json'; see 'qndt-cli monitor --help'"},
        // Given twice, one would be dropped without a word.
        {{"idle", "--port", "sim", "--port", "1"}, "--port is given more than once: give it once; see 'qndt-cli idle --help'"},
        {{"monitor", "--port", "sim", "--count=3", "--count", "4"},
         "--count is given more than once: give it once; see 'qndt-cli monitor --help'"},
        {{"scan", "--port", "sim", "--local", "--local"},
         "--local is given more than once: give it once; see 'qndt-cli scan --help'"},
        // Too large says so, with the largest accepted.
        {{"monitor", "--port", "sim", "--count", "99999999999999999999"},
         "--count '99999999999999999999' is too large: the largest accepted is 9223372036854775807; see 'qndt-cli "
         "monitor --help'"},
        {{"scan", "--port", "sim", "--local", "--cycles", "100000001"},
         "--cycles '100000001' is too large: the largest accepted is 100000000; see 'qndt-cli scan --help'"},
        {{"scan", "--port", "sim", "--local", "--seconds", "1e400"},
         "--seconds '1e400' is too large: the largest accepted is 1000000000; see 'qndt-cli scan --help'"},
        {{"scan", "--port", "sim", "--local", "--cycles", "-5"},
         "--cycles '-5' is not a whole number of cycles, 1 or more; see 'qndt-cli scan --help'"},
        // Control characters are echoed escaped: one line, and nothing for the terminal to act on.
        {{"idle", "--port", "/dev/tty\nUSB0\x1b[2J"},
         "cannot open port /dev/tty\\nUSB0\\x1B[2J: no such device; check the port's name, and that its adapter "
         "is plugged in ('qndt-cli ports' lists the serial ports)"},
        {{"monitor", "--port", "sim", "--bus", "panel\r\t\x7f"},
         "--bus 'panel\\r\\t\\x7F' is not device or panel; see 'qndt-cli monitor --help'"},
        {{"scan\x1b]0;owned\x07"}, "unknown command 'scan\\x1B]0;owned\\x07'; 'qndt-cli --help' lists the commands"},
        {{"idle", "--port", "sim", "--json\n"},
         "option '--json\\n' is not something idle takes; see 'qndt-cli idle --help'"},
        {{"configure", "--port", "sim", "--type", "KVR\x1b", "--yes"},
         "'KVR\\x1B' is not a standard station type; see 'qndt-cli configure --help' for the list"},
    };
    // With the link closed and unavailable, only the case that gets as far as opening a port
    // reaches it, and that one fails with the port message rather than a usage message.
    rig.link.close();
    rig.link.setAvailable(false);  // a port named on the command line is not there
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const int status = rig.run(c.args);
        // Status follows the message: a failed open is ExitPort and every other case is ExitUsage.
        EXPECT_EQ(status, QString::fromUtf8(c.err).startsWith("cannot open") ? cli::ExitPort : cli::ExitUsage);
        EXPECT_EQ(rig.err, QStringLiteral("qndt-cli: ") + QString::fromUtf8(c.err) + QLatin1Char('\n'));
        EXPECT_TRUE(rig.out.isEmpty());
    }
}

TEST_F(Cli, EveryCommandHasHelpWithAnExample)
{
    // The general help must list each command indented by two spaces, and each command's own help
    // must end with its example.
    ASSERT_EQ(rig.run({"--help"}), cli::ExitDone);
    const QString general = rig.out;
    for (const char* name : {"ports", "idle", "discover", "scan", "monitor", "station", "configure"}) {
        EXPECT_TRUE(general.contains(QStringLiteral("  %1 ").arg(name))) << name;
        // Both "name --help" and "help name" must give the same kind of page.
        for (const QStringList& args : {QStringList {name, "--help"}, QStringList {"help", name}}) {
            ASSERT_EQ(rig.run(args), cli::ExitDone) << name;
            EXPECT_TRUE(rig.out.startsWith(QStringLiteral("Usage: qndt-cli %1").arg(name))) << name;
            // The regex is anchored at the end, so the example line must be the last line of the
            // help.
            const QRegularExpression example(QStringLiteral("Example:\n  qndt-cli %1( .*)?\n$").arg(name));
            EXPECT_TRUE(example.match(rig.out).hasMatch()) << rig.out.toStdString();
        }
    }
}

// Each command's help says what its --json and --csv write: held against
// what they do write on the simulated installation.
TEST(CliHelp, EachCommandSaysWhatItWrites)
{
    const QStringList runs[] = {
        {"ports"},
        {"idle", "--port", "sim"},
        {"discover", "--port", "sim", "--local"},
        {"scan", "--port", "sim", "--local", "--cycles", "1"},
        {"monitor", "--port", "sim", "--count", "3"},
        {"station", "--port", "sim"},
        {"configure", "--port", "sim", "--type", "1", "--yes"},
    };
    // The option's help, its wrapped lines joined.
    auto optionHelp = [](const QString& help, const QString& option) {
        // The option's entry runs from its indented name to the next line starting "  -" or to a
        // blank line. simplified() then joins wrapped lines, so "  --csv  Write rows\n     with a
        // header" becomes "--csv Write rows with a header".
        const int at = help.indexOf(QStringLiteral("\n  %1 ").arg(option));
        const int end = help.indexOf(QRegularExpression("\n(  -|\n)"), at + 1);
        return help.mid(at, end - at).simplified();
    };
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        test::CliRig rig;
        // Station 00 with a standard type serves station and configure, station 01 serves discover
        // and scan, and the Blue master flagged onlyInCaptureMode gives monitor three requests to
        // count while leaving the other commands' listen quiet; each run must end in ExitDone.
        rig.inst.add<sim::SimStation>(0x00).standardType = 0x3B;
        rig.inst.add<sim::SimStation>(0x01);
        rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]"}, 50000).onlyInCaptureMode = true;
        ASSERT_EQ(rig.run({args.front(), "--help"}), cli::ExitDone);
        const QString csvHelp = optionHelp(rig.out, "--csv");
        const QString jsonHelp = optionHelp(rig.out, "--json");
        ASSERT_FALSE(csvHelp.isEmpty());
        ASSERT_FALSE(jsonHelp.isEmpty());

        ASSERT_EQ(rig.run(args + QStringList {"--csv"}), cli::ExitDone);
        // The first CSV row is the header. Output counts as timed when its first column is a time,
        // and only then may the help promise ISO 8601.
        const QString header = rig.out.section("\r\n", 0, 0);
        const bool timed = header.startsWith("time,") || header.startsWith("Time (UTC),");
        EXPECT_EQ(csvHelp.contains("ISO 8601"), timed) << csvHelp.toStdString() << "\n" << header.toStdString();
        EXPECT_EQ(csvHelp.contains("the summary goes to standard error"), !rig.err.isEmpty()) << csvHelp.toStdString();

        ASSERT_EQ(rig.run(args + QStringList {"--json"}), cli::ExitDone);
        QJsonParseError e;
        QJsonDocument::fromJson(rig.out.toUtf8(), &e);
        // A whole output that parses as one document must be described as one JSON document;
        // otherwise the help must say JSON lines, and each line is checked to be an object.
        const bool oneDocument = e.error == QJsonParseError::NoError;
        EXPECT_EQ(jsonHelp.contains("one JSON document"), oneDocument) << jsonHelp.toStdString();
        EXPECT_EQ(jsonHelp.contains("JSON lines"), !oneDocument) << jsonHelp.toStdString();
        if (!oneDocument) {
            for (const QString& line : rig.out.split('\n', Qt::SkipEmptyParts))
                EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
        }
    }
}

TEST_F(Cli, PortThatCannotBeOpenedIsStatusOne)
{
    rig.link.close();
    rig.link.setAvailable(false);
    // The simulated link, made unavailable, refuses to open, which gives the same status and hint
    // as a real absent adapter.
    EXPECT_EQ(rig.run({"idle", "--port", "/dev/ttyUSB7"}), cli::ExitPort);
    // The link's reason for the unplugged simulated adapter.
    EXPECT_EQ(rig.err,
              "qndt-cli: cannot open port /dev/ttyUSB7: no such device; check the port's name, and that its adapter "
              "is plugged in ('qndt-cli ports' lists the serial ports)\n");
    EXPECT_TRUE(rig.out.isEmpty());
}

TEST_F(Cli, PortsListsWhatTheSystemReportsThenSim)
{
    DetectedPort ttyS0;
    ttyS0.portName = "ttyS0";
    ttyS0.systemLocation = "/dev/ttyS0";
    ttyS0.portNumber = 1;
    DetectedPort usb;
    usb.portName = "ttyUSB0";
    usb.systemLocation = "/dev/ttyUSB0";
    usb.description = "USB-RS485 Cable";
    usb.manufacturer = "Cables, Inc.";
    usb.serialNumber = "A10KZ3";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    rig.systemPorts = {ttyS0, usb};

    ASSERT_EQ(rig.run({"ports"}), cli::ExitDone);
    // System ports come first, in the order reported, then sim. A field that is absent is "-" in
    // the table, an empty cell in CSV and null in JSON. The manufacturer's comma makes its CSV
    // cell quoted.
    EXPECT_EQ(rig.out,
              "PORT          NUMBER  DESCRIPTION             MANUFACTURER  USB ID     SERIAL NUMBER\n"
              "/dev/ttyS0    1       -                       -             -          -\n"
              "/dev/ttyUSB0  -       USB-RS485 Cable         Cables, Inc.  0403:6001  A10KZ3\n"
              "sim           -       Simulated installation  -             -          -\n");

    ASSERT_EQ(rig.run({"ports", "--csv"}), cli::ExitDone);
    EXPECT_EQ(rig.out,
              "port,number,description,manufacturer,usb_id,serial_number\r\n"
              "/dev/ttyS0,1,,,,\r\n"
              "/dev/ttyUSB0,,USB-RS485 Cable,\"Cables, Inc.\",0403:6001,A10KZ3\r\n"
              "sim,,Simulated installation,,,\r\n");

    ASSERT_EQ(rig.run({"ports", "--json"}), cli::ExitDone);
    const QJsonArray ports = rig.json()["ports"].toArray();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(ports[1]["usb_id"], "0403:6001");
    EXPECT_TRUE(ports[1]["number"].isNull());
    EXPECT_EQ(ports[2]["port"], "sim");
}

TEST_F(Cli, IdleListensOneSecondOnEachBusAndSendsNothing)
{
    ASSERT_EQ(rig.run({"idle", "--port", "sim"}), cli::ExitDone);
    EXPECT_TRUE(rig.link.writeLog.empty());
    // One second of listening on each bus, Blue then Brown, leaves the virtual clock at 2000 ms
    // with nothing written.
    EXPECT_EQ(rig.nowMs(), 2000);
    EXPECT_EQ(rig.out,
              "BUS                            STATE\n"
              "Blue Channel (Pallix Devices)  quiet\n"
              "Brown Channel (Panels)         quiet\n");
    EXPECT_TRUE(rig.err.isEmpty());
}

TEST_F(Cli, AnotherMasterTalkingIsStatusThree)
{
    struct Case {
        BusChannel bus;
        std::int64_t endMs;
        const char* blue;
        const char* brown;
        const char* busName;
    } cases[] = {
        {BusChannel::Blue, 1000, "busy", "not checked", "Blue Channel (Pallix Devices)"},
        {BusChannel::Brown, 2000, "quiet", "busy", "Brown Channel (Panels)"},
    };
    for (const Case& c : cases) {
        test::CliRig r;
        r.inst.addMaster(c.bus, 100, {"[2017FF49]"});
        ASSERT_EQ(r.run({"idle", "--port", "sim", "--json"}), cli::ExitBusBusy);
        EXPECT_EQ(r.nowMs(), c.endMs);
        const QJsonObject doc = r.json();
        EXPECT_FALSE(doc["quiet"].toBool());
        EXPECT_EQ(doc["buses"][0]["state"], c.blue);
        EXPECT_EQ(doc["buses"][1]["state"], c.brown);
        // The Brown entry's time is one or two seconds after the rig's wall anchor, matching where
        // the listen stopped.
        EXPECT_EQ(doc["buses"][1]["time"], c.endMs == 1000 ? "2024-05-01T12:00:01.000Z" : "2024-05-01T12:00:02.000Z");
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("qndt-cli: another master is talking on the %1; ").arg(c.busName)))
            << r.err.toStdString();

        // Nothing goes on the wire of a scan either.
        EXPECT_EQ(r.run({"scan", "--port", "sim", "--local", "--cycles", "1"}), cli::ExitBusBusy);
        EXPECT_TRUE(r.link.writeLog.empty());
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// Characters that form no frame keep every command off the wire too, but are
// named as the line's fault; one frame among them is another master.
TEST(CliIdle, NoiseIsNotAnotherMaster)
{
    // Four characters that together form no frame.
    const QByteArray noise("\xF3\x1C~\xE0", 4);
    struct Case {
        std::vector<QByteArray> sent;
        const char* state;
        const char* errorStart;
    } cases[] = {
        {{noise}, "noise", "qndt-cli: characters that form no frame on the Blue Channel (Pallix Devices) (heard: "
                           "\\xF3\\x1C~\\xE0"},
        {{noise, "[2017FF49]"}, "busy", "qndt-cli: another master is talking on the Blue Channel (Pallix Devices); "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        test::CliRig r;
        // The first case plays only the noise; the second plays the noise followed by one whole
        // frame, which turns the state from noise into busy.
        r.inst.addMaster(BusChannel::Blue, 100, c.sent);
        ASSERT_EQ(r.run({"idle", "--port", "sim", "--json"}), cli::ExitBusBusy);
        EXPECT_EQ(r.json()["buses"][0]["state"], c.state);
        EXPECT_TRUE(r.err.startsWith(QLatin1String(c.errorStart))) << r.err.toStdString();
        // A command that checks first says the same.
        EXPECT_EQ(r.run({"station", "--port", "sim"}), cli::ExitBusBusy);
        EXPECT_TRUE(r.err.startsWith(QLatin1String(c.errorStart))) << r.err.toStdString();
        EXPECT_TRUE(r.link.writeLog.empty());
    }
}

TEST_F(Cli, LocalDiscoverySendsTheWindowsFramesAndListsWhatAnswered)
{
    // Three stations, one dimmer and one relay device answer. Nothing sits at a motor-controller
    // address, so that row must say "none".
    for (int n : {0x01, 0x05, 0x40})
        rig.inst.add<sim::SimStation>(n);
    rig.inst.add<sim::SimDimmer>(0x10);
    rig.inst.add<sim::SimRelayDevice>(0x02);

    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local"}), cli::ExitDone);
    const auto sent = rig.written();
    // The windows' 104 probes, then each device found asked once more.
    ASSERT_EQ(sent.size(), 104u + 5);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(sent[std::size_t(i)], DeviceRequest('2', i + 1, '7', "FF"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sent[std::size_t(64 + i)], DeviceRequest('A', i + 1, '5', Full));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sent[std::size_t(80 + i)], DeviceRequest('B', i + 1, '4', "0000000000000000"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sent[std::size_t(88 + i)], DeviceRequest('9', i + 1, '5', "00"));
    // Each confirmation repeats the probe at that device's position: block start + address - 1.
    // Station 0x40 is entry 63, dimmer 0x10 is 64 + 15 = 79, and relay 02 is 88 + 1 = 89, listed
    // in probe order.
    const std::vector<QByteArray> confirmations {sent[1 - 1], sent[5 - 1], sent[0x40 - 1], sent[64 + 0x10 - 1],
                                                 sent[88 + 2 - 1]};
    EXPECT_EQ(std::vector<QByteArray>(sent.begin() + 104, sent.end()), confirmations);
    EXPECT_EQ(rig.out,
              "Blue Channel (Pallix Devices)\n"
              "  Station           01 05 40\n"
              "  Dimmer            10\n"
              "  Motor controller  none\n"
              "  Relay device      02\n"
              "5 devices answered.\n");

    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--json"}), cli::ExitDone);
    const QJsonObject doc = rig.json();
    EXPECT_EQ(doc["command"], "discover");
    EXPECT_EQ(doc["scan"], "local");
    const QJsonArray devices = doc["devices"].toArray();
    ASSERT_EQ(devices.size(), 5);
    EXPECT_EQ(devices[3]["device"], "Dimmer");
    EXPECT_EQ(devices[3]["address"], "10");
    EXPECT_EQ(devices[3]["bus"], "Blue Channel (Pallix Devices)");
    // The JSON record gives each device its bus and a time stamp taken from the virtual clock
    // after the wall anchor.
    EXPECT_TRUE(devices[0]["time"].toString().startsWith("2024-05-01T12:00:0"));
}

TEST_F(Cli, NetworkDiscoveryProbesPanelsThenStations)
{
    rig.inst.add<sim::SimPanel>(0x05);
    rig.inst.add<sim::SimPanel>(0xFE);
    // Thirty-two stations, 0x31 to 0x50, are enough to wrap the text listing onto two lines of
    // sixteen.
    for (int n = 0x31; n <= 0x50; ++n)
        rig.inst.add<sim::SimStation>(n);

    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--network", "--csv"}), cli::ExitDone);
    const auto sent = rig.written();
    // Network discovery sends 254 panel probes, then 254 station probes, 508 in all, over
    // addresses 01 to FE. These are followed by 34 confirmations: the two panels first, then the
    // stations.
    ASSERT_EQ(sent.size(), 508u + 34);
    EXPECT_EQ(sent[508], PanelRequest(0x05, "A"));
    EXPECT_EQ(sent[509], PanelRequest(0xFE, "A"));
    EXPECT_EQ(sent[510], DeviceRequest('2', 0x31, '7', "FF"));
    // The first panel probe and the first station probe are checked as literal frames.
    EXPECT_EQ(sent[0], "[8A01A]");
    EXPECT_EQ(sent[253], PanelRequest(0xFE, "A"));
    EXPECT_EQ(sent[254], "[2017FF49]");
    EXPECT_EQ(sent[507], DeviceRequest('2', 0xFE, '7', "FF"));
    const QStringList rows = rig.out.split("\r\n", Qt::SkipEmptyParts);
    // The CSV has one header row, then one row for each of the 2 panels and 32 stations. Each row
    // gives both the bus name and the installation record's kind.
    ASSERT_EQ(rows.size(), 1 + 2 + 32);
    // The human name of each kind, and the installation record's word for it.
    EXPECT_EQ(rows[0], "time,bus,device,address,kind");
    EXPECT_TRUE(rows[1].endsWith(",Brown Channel (Panels),Panel,05,panel"));
    EXPECT_TRUE(rows[3].endsWith(",Blue Channel (Pallix Devices),Station,31,network-station"));

    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--network"}), cli::ExitDone);
    // Text groups devices by bus, panels first, and wraps station addresses sixteen to a line
    // under the first.
    EXPECT_EQ(rig.out,
              "Brown Channel (Panels)\n"
              "  Panel    05 FE\n"
              "Blue Channel (Pallix Devices)\n"
              "  Station  31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40\n"
              "           41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\n"
              "34 devices answered.\n");
}

TEST_F(Cli, ScanPollsEveryDeviceFoundWithWhatAStoppedWindowSends)
{
    rig.inst.add<sim::SimStation>(0x03);
    auto& dimmer = rig.inst.add<sim::SimDimmer>(0x02);
    auto& motor = rig.inst.add<sim::SimMotor>(0x01);
    auto& relay = rig.inst.add<sim::SimRelayDevice>(0x04);

    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--local", "--cycles", "3", "--json"}), cli::ExitDone);
    const auto sent = rig.written();
    // Discovery and its confirmation of the four, then the cycles.
    ASSERT_EQ(sent.size(), 104u + 4 + 3 * 4);
    // Pass 0 is the confirmation and passes 1 to 3 are the cycles. Each pass follows the probe
    // order of station, dimmer, motor, relay, not the order of the addresses.
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(sent[104 + 4 * c], DeviceRequest('2', 0x03, '7', "FF"));
        EXPECT_EQ(sent[105 + 4 * c], DeviceRequest('A', 0x02, '5', Full));
        EXPECT_EQ(sent[106 + 4 * c], DeviceRequest('B', 0x01, '4', "0000000000000000"));
        EXPECT_EQ(sent[107 + 4 * c], DeviceRequest('9', 0x04, '5', "00"));
    }
    EXPECT_EQ(dimmer.levels, (std::array<int, 4> {255, 255, 255, 255}));
    // The motor and relay device each see 5 requests: one probe, one confirmation and three scan
    // polls.
    EXPECT_EQ(motor.commands.size(), 5u);
    EXPECT_EQ(relay.commands, (std::vector<int> {0, 0, 0, 0, 0}));

    const QJsonObject doc = rig.json();
    EXPECT_EQ(doc["cycles"], 3);
    const QJsonArray devices = doc["devices"].toArray();
    ASSERT_EQ(devices.size(), 4);
    for (const QJsonValue& d : devices) {
        EXPECT_EQ(d["polls"], 3);
        EXPECT_EQ(d["failed"], 0);
        EXPECT_EQ(d["status"], "ok");
        const double min = d["reply_ms"]["min"].toDouble(), max = d["reply_ms"]["max"].toDouble();
        // Reply times come from the virtual clock, so these bounds hold the simulated wire timing
        // to a known range.
        EXPECT_GT(min, 2.0);  // at least the request's wire time and the device's turnaround
        EXPECT_LT(max, 25.0);
    }
    const QJsonObject summary = doc["summary"].toObject();
    // 4 devices × 3 cycles = 12 polls, all answered.
    EXPECT_EQ(summary["polls"], 12);
    EXPECT_EQ(summary["answered"], 12);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["failure_rate_percent"], 0);
}

TEST_F(Cli, ScanCountsMissedPollsAndSaysWhoMissedThem)
{
    rig.inst.add<sim::SimStation>(0x01);
    auto& flaky = rig.inst.add<sim::SimStation>(0x02);
    rig.inst.add<sim::SimPanel>(0x05);
    // Answers discovery and its confirmation, then goes quiet for the scan.
    flaky.animate = [](sim::SimDevice& d, std::int64_t) {
        // The station's first two status polls are the discovery probe and its confirmation. From
        // the third onward it stays silent, so it is listed as found yet fails every scan poll.
        d.faults.mute = static_cast<sim::SimStation&>(d).statusPolls > 1;
    };

    // One device that never answers makes the whole scan ExitNoAnswer, even though the other two
    // answered every poll.
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--network", "--cycles", "4"}), cli::ExitNoAnswer);
    const QStringList out = lines(rig.out);
    // The six lines are the heading, the column header, one row for each of the 3 devices (panel
    // first, then stations 01 and 02) and the summary.
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0], "Network scan on sim: 3 devices, 4 cycles in 0.1 s");
    EXPECT_EQ(out[1], "DEVICE   ADDRESS  POLLS  FAILED  LOSS %  REPLY MIN/MEAN/MAX MS  STATUS");
    EXPECT_TRUE(QRegularExpression(R"(^Panel    05       4      0       0\.00    [0-9.]+/[0-9.]+/[0-9.]+ +ok$)")
                    .match(out[2]).hasMatch())
        << out[2].toStdString();
    EXPECT_TRUE(out[4].startsWith("Station  02       4      4       100.00  -                      never answered"))
        << out[4].toStdString();
    // 3 devices × 4 cycles = 12 polls; the mute station misses its 4, leaving 8 answered, and 4 /
    // 12 = 33.33% loss.
    EXPECT_TRUE(QRegularExpression(R"(^12 polls sent, 8 answered, 4 failed, 33\.33% loss, reply min/mean/max )"
                                   R"([0-9]+\.[0-9]/[0-9]+\.[0-9]/[0-9]+\.[0-9] ms$)")
                    .match(out[5]).hasMatch())
        << out[5].toStdString();
    // The stderr line names only the device that missed polls.
    EXPECT_EQ(rig.err, "qndt-cli: 1 of 3 devices missed polls (Station 02); check their wiring, power and "
                       "addresses\n");
}

TEST_F(Cli, ScanCsvIsTheReportTableWithTheSummaryBeside)
{
    rig.inst.add<sim::SimStation>(0x01);
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--local", "--cycles", "2", "--csv"}), cli::ExitDone);
    const QStringList rows = rig.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0],
              "bus,device,address,polls,failed,failure_rate_percent,last_ms,min_ms,mean_ms,max_ms,status,kind");
    // In CSV, standard output carries only the header and the device rows; the summary line goes
    // to standard error.
    EXPECT_TRUE(rows[1].startsWith("Blue Channel (Pallix Devices),Station,01,2,0,0.00,"));
    EXPECT_TRUE(rows[1].endsWith(",ok,station")) << rows[1].toStdString();
    EXPECT_TRUE(rig.err.startsWith("2 polls sent, 2 answered, 0 failed, 0.00% loss")) << rig.err.toStdString();
}

TEST_F(Cli, ScanRunsCyclesAtTheWindowsTimerPace)
{
    rig.inst.add<sim::SimStation>(0x01);  // one poll takes well under the timer's interval
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--local", "--seconds", "1", "--json"}), cli::ExitDone);
    // With one fast station, a one-second scan runs exactly one cycle per timer interval, so no
    // cycle is skipped or delayed by the poll itself.
    EXPECT_EQ(rig.json()["cycles"], 1000 / ScanCycleIntervalMs);
}

TEST_F(Cli, CtrlCEndsTheScanWithItsSummary)
{
    rig.inst.add<sim::SimStation>(0x01);
    // Ctrl-C once the fifth cycle's poll has gone out, after the 104 probes
    // and the station's confirmation.
    rig.interruptWhen = [&] { return rig.link.writeLog.size() >= 104 + 1 + 5; };
    // Ctrl-C is the normal way to end a scan given no count or time limit, so it ends with
    // ExitDone and the full summary, and nothing on stderr.
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--local"}), cli::ExitDone);
    EXPECT_TRUE(rig.out.contains("1 device, 5 cycles")) << rig.out.toStdString();
    EXPECT_TRUE(rig.out.contains("5 polls sent, 5 answered, 0 failed"));
    EXPECT_TRUE(rig.err.isEmpty());
}

TEST_F(Cli, ScanWithNothingAnsweringIsNoSuccess)
{
    // With no device found, no confirmation or cycle follows the 104 probes.
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--local", "--cycles", "10"}), cli::ExitNoAnswer);
    EXPECT_EQ(rig.written().size(), 104u);
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: no device answered on the Blue Channel (Pallix Devices); "));
}

TEST_F(Cli, NothingAnsweringIsStatusFourWithTheSameHintAsAScan)
{
    for (const char* scan : {"--local", "--network"}) {
        SCOPED_TRACE(scan);
        ASSERT_EQ(rig.run({"scan", "--port", "sim", scan, "--cycles", "1"}), cli::ExitNoAnswer);
        const QString hint = rig.err;
        EXPECT_TRUE(hint.startsWith("qndt-cli: no device answered on the ")) << hint.toStdString();
        ASSERT_EQ(rig.run({"discover", "--port", "sim", scan}), cli::ExitNoAnswer);
        // A discover that finds nothing gives the same hint as a scan on the same bus, word for
        // word.
        EXPECT_EQ(rig.err, hint);
        EXPECT_TRUE(rig.out.endsWith("\n0 devices answered.\n")) << rig.out.toStdString();
    }
}

// Ctrl-C before the work is done: what was found so far, one line saying
// where it stopped, and the status of an interrupted command.
TEST(CliInterrupt, CtrlCSaysWhatWasFoundSoFar)
{
    enum When { AtMs, AfterFrames };
    struct Case {
        QStringList args;
        When when;
        std::int64_t at;
        QString out;  // "" for nothing; a line ending in "..." for its start
        const char* err;
    } cases[] = {
        {{"idle", "--port", "sim"}, AtMs, 500,
         "BUS                            STATE\n"
         "Blue Channel (Pallix Devices)  interrupted\n"
         "Brown Channel (Panels)         not checked\n",
         "interrupted while listening for another master on the Blue Channel (Pallix Devices); nothing was sent"},
        {{"idle", "--port", "sim"}, AtMs, 1500,
         "BUS                            STATE\n"
         "Blue Channel (Pallix Devices)  quiet\n"
         "Brown Channel (Panels)         interrupted\n",
         "interrupted while listening for another master on the Brown Channel (Panels); nothing was sent"},
        {{"station", "--port", "sim"}, AtMs, 1200, "",
         "interrupted while listening for another master on the Brown Channel (Panels); nothing was sent"},
        {{"configure", "--port", "sim", "--type", "1", "--yes"}, AtMs, 300, "",
         "interrupted while listening for another master on the Blue Channel (Pallix Devices); nothing was sent"},
        {{"discover", "--port", "sim", "--local"}, AfterFrames, 30,
         "Blue Channel (Pallix Devices)\n"
         "  Station           01 05\n"
         "  Dimmer            not probed\n"
         "  Motor controller  not probed\n"
         "  Relay device      not probed\n"
         "2 devices answered.\n",
         "interrupted after probing 30 of 104 addresses; what answered until then is listed"},
        {{"discover", "--port", "sim", "--network", "--csv"}, AfterFrames, 300,
         "time,bus,device,address,kind\r\n...",
         "interrupted after probing 300 of 508 addresses; what answered until then is listed"},
        {{"scan", "--port", "sim", "--local"}, AfterFrames, 70,
         "Local scan on sim: 3 devices, 0 cycles in 0.0 s\n"
         "DEVICE   ADDRESS  POLLS  FAILED  LOSS %  REPLY MIN/MEAN/MAX MS  STATUS\n"
         "Station  01       0      0       0.00    -                      not polled\n"
         "Station  05       0      0       0.00    -                      not polled\n"
         "Station  40       0      0       0.00    -                      not polled\n"
         "0 polls sent, 0 answered, 0 failed, 0.00% loss, no reply\n",
         "interrupted after probing 70 of 104 addresses; what answered until then is listed; no scan cycle ran"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        test::CliRig rig;
        for (int n : {0x01, 0x05, 0x40})
            rig.inst.add<sim::SimStation>(n);
        rig.inst.add<sim::SimPanel>(0x02);
        // AtMs cases stop the command while it is still listening for another master. AfterFrames
        // cases stop it once that many frames have been written.
        if (c.when == AtMs)
            rig.interruptWhen = [&] { return rig.nowMs() >= c.at; };
        else
            rig.interruptWhen = [&] { return std::int64_t(rig.link.writeLog.size()) >= c.at; };
        EXPECT_EQ(rig.run(c.args), cli::ExitInterrupted);
        if (c.when == AtMs) {
            // The clock must stand exactly at the interrupt time, so the listen checks for Ctrl-C
            // on every step, and nothing has yet been sent.
            EXPECT_EQ(rig.nowMs(), c.at);  // at once
            EXPECT_TRUE(rig.link.writeLog.empty());
        } else {
            // Frame cases stop with exactly c.at frames written: no probe goes out after the
            // interrupt is seen.
            EXPECT_EQ(std::int64_t(rig.link.writeLog.size()), c.at);
        }
        // The network CSV case checks only the header, since the rows found in 300 probes are not
        // listed here.
        if (c.out.endsWith("..."))
            EXPECT_TRUE(rig.out.startsWith(c.out.chopped(3))) << rig.out.toStdString();
        else
            EXPECT_EQ(rig.out, c.out);
        EXPECT_EQ(rig.err, QStringLiteral("qndt-cli: ") + QString::fromUtf8(c.err) + QLatin1Char('\n'));
    }
}

TEST(CliLostPort, EveryCommandStopsAndSaysSoWithStatusOne)
{
    struct Case {
        QStringList args;
        std::int64_t unplugMs;
        const char* summed;  // what was counted before is shown, in this summary
    } cases[] = {
        {{"idle", "--port", "sim"}, 500, nullptr},
        {{"discover", "--port", "sim", "--local"}, 2100, nullptr},
        {{"scan", "--port", "sim", "--local", "--cycles", "1000"}, 6000, " polls sent, "},
        {{"monitor", "--port", "sim"}, 300, " requests heard, "},
        {{"station", "--port", "sim"}, 2001, nullptr},
        {{"configure", "--port", "sim", "--g3", "--node", "01", "--type", "0C", "--yes"}, 2400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        test::CliRig rig;
        // Station 01 with a G3 type serves the G3 configure case, and station 00 with a standard
        // type serves the station command.
        auto& st = rig.inst.add<sim::SimStation>(0x01);
        st.g3Type = 0x0A;
        rig.inst.add<sim::SimStation>(0x00).standardType = 0x61;
        // The unplug times fall at different stages of each command, from the first listen to a
        // long scan.
        rig.link.unplugAt(c.unplugMs * 1000);
        EXPECT_EQ(rig.run(c.args), cli::ExitPort);
        EXPECT_EQ(rig.err, "qndt-cli: lost port sim (unplugged?); plug it in again and run the command again\n");
        // Scan and monitor still print the counts gathered so far. For the others, output must not
        // look like a summary.
        if (c.summed) {
            EXPECT_TRUE(rig.out.contains(QLatin1String(c.summed))) << rig.out.toStdString();
        } else {
            EXPECT_FALSE(rig.out.contains(QStringLiteral(" sent, ")) || rig.out.contains(QStringLiteral(" heard, ")))
                << rig.out.toStdString();
        }
        // Nothing is said of devices: the PC lost its port, they did not fail.
        EXPECT_FALSE(rig.out.contains("missed")) << rig.out.toStdString();
    }
}

// A USB adapter names itself: its strings reach a spreadsheet only as text.
TEST_F(Cli, PortsCsvKeepsFormulasInADevicesOwnStringsAsText)
{
    DetectedPort usb;
    usb.portName = "ttyUSB0";
    usb.systemLocation = "/dev/ttyUSB0";
    usb.description = "=cmd|' /C calc'!A0";
    usb.manufacturer = "@evil";
    usb.serialNumber = "-1+1";
    rig.systemPorts = {usb};
    ASSERT_EQ(rig.run({"ports", "--csv"}), cli::ExitDone);
    // Cells from the adapter that begin with =, @ or - get a leading apostrophe. With no USB ids
    // set, the usb_id cell stays empty.
    EXPECT_EQ(rig.out.split("\r\n")[1], "/dev/ttyUSB0,,'=cmd|' /C calc'!A0,'@evil,,'-1+1");
}

// Replies carry no address: a station answering after its window is heard at
// the next address's turn. Nothing a command lists may be such a phantom.
TEST_F(Cli, LateRepliesInventNoDevice)
{
    for (int lateMs : {26, 30, 40, 60}) {
        SCOPED_TRACE(lateMs);
        test::CliRig r;
        for (int n = 1; n <= 5; ++n) {
            auto& st = r.inst.add<sim::SimStation>(n);
            // Each late station answers lateMs after its own probe, where its reply falls into the
            // window of the next address's turn.
            st.faults.late = true;
            st.faults.lateMs = lateMs;
        }
        r.inst.add<sim::SimStation>(0x30);  // a healthy station beside them
        // Discovery lists only the healthy station at 30. The late replies go under "unconfirmed",
        // and even so the command ends with ExitNoAnswer.
        ASSERT_EQ(r.run({"discover", "--port", "sim", "--local", "--json"}), cli::ExitNoAnswer);
        const QJsonObject doc = r.json();
        const QJsonArray devices = doc["devices"].toArray();
        ASSERT_EQ(devices.size(), 1) << r.out.toStdString();
        EXPECT_EQ(devices[0]["address"], "30");
        const QJsonArray unconfirmed = doc["unconfirmed"].toArray();
        EXPECT_FALSE(unconfirmed.isEmpty());
        for (const QJsonValue& u : unconfirmed)
            EXPECT_EQ(u["status"], "answered late or at another address's turn");
        EXPECT_TRUE(r.err.contains("answered late or at another address's turn")) << r.err.toStdString();

        // A scan discovers first, so it polls only station 30, which answers every poll.
        ASSERT_EQ(r.run({"scan", "--port", "sim", "--local", "--cycles", "2", "--json"}), cli::ExitNoAnswer);
        const QJsonArray scanned = r.json()["devices"].toArray();
        ASSERT_EQ(scanned.size(), 1);
        EXPECT_EQ(scanned[0]["address"], "30");
        EXPECT_EQ(scanned[0]["status"], "ok");
    }

    // On time, every station is confirmed and nothing is said of the others.
    test::CliRig r;
    for (int n = 1; n <= 5; ++n)
        r.inst.add<sim::SimStation>(n);
    // On time, all five are confirmed, and nothing about late replies appears.
    ASSERT_EQ(r.run({"discover", "--port", "sim", "--local"}), cli::ExitDone);
    EXPECT_TRUE(r.out.contains("  Station           01 02 03 04 05\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("late"));
}
