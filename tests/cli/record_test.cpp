// qndt-cli's --save and --expect: the installation record written from a
// discovery, edited by hand, and held against the simulated installation.
#include "clirig.h"
#include "filesizelimit.h"
#include "installation.h"
#include "systemwords.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace qndt;

namespace {

// Fixture for the record tests: each test gets a fresh rig and temporary folder, and runs the rig
// several times. The loop in ARecordThatCannotBeUsedStopsBeforeTheBus expects rig.err to equal
// exactly one line on every run, so the tests rely on each run starting its out and err afresh.
struct CliRecord : ::testing::Test {
    test::CliRig rig;
    // The folder and every file in it are removed with the fixture; each test first asserts
    // isValid, because paths built in a folder that was never made would point nowhere.
    QTemporaryDir dir;

    // Joins a name onto the temporary folder; the file need not exist, and the name may hold any
    // bytes, such as the escape character used in the escaping test.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Returns an empty array when the file cannot be opened, so a missing file and an empty one
    // look alike here; callers use it to see what a run left on disk.
    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The open mode is WriteOnly, so any earlier text is replaced. The file is closed when f
    // leaves scope, so the text is on disk before the next run reads it. ASSERT_TRUE needs this
    // helper to return void.
    void write(const QString& file, const QByteArray& text) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

// One record goes through its whole life: saved from a discovery, compared unchanged, edited,
// compared as text, CSV and JSON, then saved again while being compared.
TEST_F(CliRecord, DiscoverySavedEditedByHandAndCompared)
{
    ASSERT_TRUE(dir.isValid());
    // Four devices of three kinds; the edits below rely on the saved layout of one device per
    // line, indented four spaces, with the relay at 03 last and so without a trailing comma.
    rig.inst.add<sim::SimStation>(0x01);
    rig.inst.add<sim::SimStation>(0x05);
    rig.inst.add<sim::SimDimmer>(0x02);
    rig.inst.add<sim::SimRelayDevice>(0x03);

    // --save is given "site" with no extension; the file that appears is site.qndt.json, as the
    // next line expects.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--save", path("site")}), cli::ExitDone);
    const QString site = path("site.qndt.json");
    EXPECT_TRUE(rig.out.endsWith(QStringLiteral("4 devices answered.\nInstallation record written to %1 (4 devices); "
                                                "add labels by hand if you like.\n")
                                     .arg(site)))
        << rig.out.toStdString();
    QByteArray text = read(site);
    EXPECT_TRUE(text.contains("\"bus\": \"local\""));
    // The taken stamp comes from the rig's clock, so its day is fixed and the test can match it.
    EXPECT_TRUE(text.contains("\"taken\": \"2024-05-01T"));
    EXPECT_TRUE(text.contains("\"port\": \"sim\""));
    EXPECT_TRUE(text.contains("    {\"address\": \"03\", \"kind\": \"relay\", \"label\": \"\"}\n"));

    // Comparing with the record just written must find nothing, and the command ends with
    // ExitDone.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", site}), cli::ExitDone);
    EXPECT_TRUE(rig.out.endsWith(QStringLiteral("\nAgainst %1 (4 recorded): no differences.\n").arg(site)));

    // By hand: labels, a station on the drawings that is not wired, station
    // 05 left off, a dimmer drawn where the relay device answers.
    text.replace("{\"address\": \"01\", \"kind\": \"station\", \"label\": \"\"}",
                 "{\"address\": \"01\", \"kind\": \"station\", \"label\": \"Entrance\"},\n"
                 "    {\"address\": \"04\", \"kind\": \"station\", \"label\": \"Stairs, level 2\"}");
    // The entry for 05 goes together with its comma and line break, so the array stays valid JSON.
    text.replace("    {\"address\": \"05\", \"kind\": \"station\", \"label\": \"\"},\n", "");
    // The relay at 03 becomes a labelled dimmer, so the record now disagrees with what answers at
    // 03.
    text.replace("{\"address\": \"03\", \"kind\": \"relay\", \"label\": \"\"}",
                 "{\"address\": \"03\", \"kind\": \"dimmer\", \"label\": \"Stage left\"}");
    const QString edited = path("edited.qndt.json");
    write(edited, text);

    // Differences end the command with ExitNoAnswer, the same status as a bus where nothing
    // answers. The count is 4 because the edits added 04 and dropped 05. The table lists missing
    // first, then wrong kind, then unexpected.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", edited}), cli::ExitNoAnswer);
    EXPECT_TRUE(rig.out.endsWith(QStringLiteral("\nAgainst %1 (4 recorded): 3 differences\n"
                                                "DIFFERENCE  DEVICE   ADDRESS  LABEL            ANSWERS AS\n"
                                                "missing     Station  04       Stairs, level 2  -\n"
                                                "wrong kind  Dimmer   03       Stage left       Relay device\n"
                                                "unexpected  Station  05       -                Station\n")
                                     .arg(edited)))
        << rig.out.toStdString();
    // The differences are a result, not an error, so they go to standard output and standard error
    // stays empty.
    EXPECT_TRUE(rig.err.isEmpty());

    // In CSV the label holding a comma is quoted, answers_as is empty for the device that did not
    // answer, and the two kind columns give the record's words beside the display names.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", edited, "--csv"}), cli::ExitNoAnswer);
    EXPECT_EQ(rig.out, "difference,device,address,label,answers_as,kind,answers_as_kind\r\n"
                       "missing,Station,04,\"Stairs, level 2\",,station,\r\n"
                       "wrong kind,Dimmer,03,Stage left,Relay device,dimmer,relay\r\n"
                       "unexpected,Station,05,,Station,station,station\r\n");

    // In JSON the differences sit under "expected", in the same order as in the table.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", edited, "--json"}), cli::ExitNoAnswer);
    const QJsonObject expected = rig.json()["expected"].toObject();
    EXPECT_EQ(expected["record"], edited);
    EXPECT_EQ(expected["recorded"], 4);
    const QJsonArray diffs = expected["differences"].toArray();
    ASSERT_EQ(diffs.size(), 3);
    EXPECT_EQ(diffs[1]["difference"], "wrong kind");
    EXPECT_EQ(diffs[1]["label"], "Stage left");
    EXPECT_EQ(diffs[1]["answers_as"], "Relay device");
    // The third difference is station 05, which is not in the record, so it has no label at all
    // (null), not an empty string.
    EXPECT_TRUE(diffs[2]["label"].isNull());
    // The devices that answered are listed in full beside the differences: all four.
    EXPECT_EQ(rig.json()["devices"].toArray().size(), 4);

    // A new record of what answers keeps the labels of the devices it shares
    // with the one held against, and the differences are still told.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", edited, "--save", path("again.qndt.json")}),
              cli::ExitNoAnswer);
    // Station 01 is in both the edited record and the new one, so it keeps "Entrance". The edited
    // record calls 03 a dimmer, so the relay found at 03 does not match it and gets an empty
    // label. find looks a device up by kind and address.
    const RecordRead again = ReadInstallationFile(path("again.qndt.json"));
    ASSERT_TRUE(again.record) << again.error.toStdString();
    ASSERT_EQ(again.record->devices.size(), 4u);
    EXPECT_EQ(again.record->find({RecordKind::Station, 1})->label, "Entrance");
    EXPECT_EQ(again.record->find({RecordKind::Relay, 3})->label, "");
}

// A scan is held against a network record: every device must have answered its last poll, not
// merely have been found.
TEST_F(CliRecord, ScanHoldsEachDeviceAsItAnsweredItsLastPoll)
{
    ASSERT_TRUE(dir.isValid());
    rig.inst.add<sim::SimStation>(0x01);
    auto& flaky = rig.inst.add<sim::SimStation>(0x02);
    rig.inst.add<sim::SimPanel>(0x05);
    const QString site = path("net.qndt.json");
    // Device 01 has no label key; a record may leave it out.
    write(site, "{\"bus\": \"network\", \"devices\": [\n"
                "  {\"address\": \"05\", \"kind\": \"panel\", \"label\": \"Main board\"},\n"
                "  {\"address\": \"01\", \"kind\": \"network-station\"},\n"
                "  {\"address\": \"02\", \"kind\": \"network-station\", \"label\": \"Lobby\"}\n]}\n");
    // All three answer in both cycles, so there are no differences and the status is ExitDone.
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--network", "--cycles", "2", "--expect", site}), cli::ExitDone);
    EXPECT_TRUE(rig.out.endsWith(QStringLiteral("\nAgainst %1 (3 recorded): no differences.\n").arg(site)));

    // Answers discovery and its confirmation, then goes quiet for the scan.
    flaky.animate = [](sim::SimDevice& d, std::int64_t) {
        // The first two status polls are answered, then the station stays silent.
        d.faults.mute = static_cast<sim::SimStation&>(d).statusPolls > 1;
    };
    // The first run already counted polls. Without this reset the count would be above 1 from the
    // start, so the station would be silent from the first poll and never be found at all.
    flaky.statusPolls = 0;
    ASSERT_EQ(rig.run({"scan", "--port", "sim", "--network", "--cycles", "2", "--expect", site, "--csv"}),
              cli::ExitNoAnswer);
    // Station 02 was found but missed its last poll, so it is reported missing. The other two
    // match, and only the difference row follows the header.
    EXPECT_EQ(rig.out, "difference,device,address,label,answers_as,kind,answers_as_kind\r\n"
                       "missing,Network-level station,02,Lobby,,network-station,\r\n");
    // The missed polls are also said on standard error, naming the station.
    EXPECT_TRUE(rig.err.contains("qndt-cli: 1 of 3 devices missed polls (Station 02)")) << rig.err.toStdString();
}

// Each record or save target that cannot be used ends the command with ExitUsage and one line on
// standard error, with nothing sent on the bus and nothing on standard output.
TEST_F(CliRecord, ARecordThatCannotBeUsedStopsBeforeTheBus)
{
    ASSERT_TRUE(dir.isValid());
    rig.inst.add<sim::SimStation>(0x01);
    const QString broken = path("broken.qndt.json");
    write(broken, "{\n  \"bus\": \"local\",\n  \"devices\": [\n    {\"address\": \"41\", \"kind\": \"station\"}\n  ]\n}\n");
    const QString network = path("net.qndt.json");
    // A record of the network scan, used here with --local.
    write(network, "{\"bus\": \"network\", \"devices\": []}");
    const struct Case {
        QStringList args;
        int status;
        QString error;
    } cases[] = {
        {{"discover", "--port", "sim", "--local", "--expect", broken}, cli::ExitUsage,
         test::shownPath(broken) + ", line 4, devices[0].address: \"41\" is out of range: a station's address is "
                                   "01 to 40"},
        {{"scan", "--port", "sim", "--local", "--cycles", "1", "--expect", path("absent.qndt.json")}, cli::ExitUsage,
         test::shownPath(path("absent.qndt.json")) + " could not be read: " +
             test::reasonItCannotOpen(path("absent.qndt.json"))},
        {{"discover", "--port", "sim", "--local", "--expect", network}, cli::ExitUsage,
         test::shownPath(network) + ": This record is of the network scan; it can be compared only with a network "
                                    "scan. Use --network."},
        {{"discover", "--port", "sim", "--local", "--save", path("no/such/folder/site")}, cli::ExitUsage,
         "--save: cannot write into " + test::shownPath(path("no/such/folder")) +
             "; choose a folder that exists and is yours"},
    };
    // written() being empty shows that no frame went out; the record is checked before the bus is
    // used.
    for (const Case& c : cases) {
        EXPECT_EQ(rig.run(c.args), c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(rig.err, "qndt-cli: " + c.error + "\n");
        EXPECT_TRUE(rig.written().empty()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(rig.out.isEmpty());
    }
    // --save belongs to discover.
    EXPECT_EQ(rig.run({"scan", "--port", "sim", "--local", "--save", path("x")}), cli::ExitUsage);
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: option '--save' is not something scan takes")) << rig.err.toStdString();
}

#ifdef Q_OS_LINUX
// A disk that fills up under --save: the record earlier kept, the reason
// said, and a status of its own, not "bad usage".
TEST_F(CliRecord, ARecordThatCannotBeWrittenHasAStatusOfItsOwn)
{
    // The disk fills up during a save: a status of its own, and the earlier record is kept.
    ASSERT_TRUE(dir.isValid());
    rig.inst.add<sim::SimStation>(0x01);
    // An earlier record that the failed save must leave as it was.
    write(path("site.qndt.json"), "kept");
    int status = 0;
    {
        // The limit holds only inside this block; it is lifted when full leaves scope, so the read
        // below is not limited.
        const test::FileSizeLimit full(10);
        status = rig.run({"discover", "--port", "sim", "--local", "--save", path("site")});
    }
    EXPECT_EQ(status, cli::ExitFile);
    // The old text survives, so a save that fails leaves the earlier file untouched.
    EXPECT_EQ(read(path("site.qndt.json")), "kept");
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: ")) << rig.err.toStdString();
    EXPECT_TRUE(rig.err.contains("site.qndt.json")) << rig.err.toStdString();
    // The discovery's own output was still printed before the save failed.
    EXPECT_TRUE(rig.out.endsWith("1 device answered.\n")) << rig.out.toStdString();
}
#endif

// No device is added, so the discovery hears nothing.
TEST_F(CliRecord, NothingAnsweringWritesNoRecord)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--save", path("site")}), cli::ExitNoAnswer);
    // Nothing answered, so no file is created, not even an empty one.
    EXPECT_FALSE(QFile::exists(path("site.qndt.json")));
    EXPECT_TRUE(rig.out.endsWith("0 devices answered.\n"));
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: no device answered on the Blue Channel (Pallix Devices); "))
        << rig.err.toStdString();
    EXPECT_TRUE(rig.err.endsWith("; no record was written\n")) << rig.err.toStdString();
}

// What a record's file holds, and its name, reach a terminal only escaped:
// no escape sequence of theirs is obeyed.
TEST_F(CliRecord, TheFilesNameAndTextReachTheTerminalEscaped)
{
    ASSERT_TRUE(dir.isValid());
    rig.inst.add<sim::SimStation>(0x01);
    // The file name itself holds an escape byte.
    const QString site = path("site\x1b[2J.qndt.json");
    write(site, "{\"bus\": \"local\", \"devices\": [\n"
                "  {\"address\": \"01\", \"kind\": \"station\"},\n"
                "  {\"address\": \"09\", \"kind\": \"station\", \"label\": \"\\u001b]0;owned\\u0007Bar\"}\n]}\n");
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", site}), cli::ExitNoAnswer);
    // No raw escape byte reaches standard output, whether it came from the name or from a label.
    EXPECT_FALSE(rig.out.contains(QChar(0x1b))) << rig.out.toStdString();
    // The name is shown with the byte written out as the text \x1B.
    EXPECT_TRUE(rig.out.contains("\nAgainst " + test::shownPath(path("site\\x1B[2J.qndt.json")) + " (2 recorded)"))
        << rig.out.toStdString();
    // The label in the table is escaped the same way; its column width counts the escaped text.
    EXPECT_TRUE(rig.out.contains("missing     Station  09       \\x1B]0;owned\\x07Bar  -\n")) << rig.out.toStdString();
    // The labels go on as they were where a program reads them.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", site, "--json"}), cli::ExitNoAnswer);
    const QJsonArray diffs = rig.json()["expected"].toObject()["differences"].toArray();
    ASSERT_EQ(diffs.size(), 1);
    // JSON carries the label with its raw bytes, as the record holds them.
    EXPECT_EQ(diffs[0].toObject()["label"].toString(), "\x1b]0;owned\x07" "Bar");

    // Both the path and the bus value hold control bytes; the error line must escape both.
    const QString bad = path("bad\x1b]0;x\x07.qndt.json");
    write(bad, "{\"bus\": \"\\u001b[2J\", \"devices\": []}");
    // A bus that is neither "local" nor "network" is a usage error, reported with its line and
    // field.
    ASSERT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", bad}), cli::ExitUsage);
    EXPECT_EQ(rig.err, "qndt-cli: " + test::shownPath(path("bad\\x1B]0;x\\x07.qndt.json")) +
                           ", line 1, bus: \"\\x1B[2J\" is no bus; write \"local\" (the local scan) or \"network\" "
                           "(the network scan)\n");
}

// Ctrl-C while the record is read ends the command before the bus is touched.
TEST_F(CliRecord, CtrlCWhileTheRecordIsReadEndsTheCommand)
{
    ASSERT_TRUE(dir.isValid());
    rig.inst.add<sim::SimStation>(0x01);
    const QString site = path("site.qndt.json");
    write(site, "{\"bus\": \"local\", \"devices\": [{\"address\": \"01\", \"kind\": \"station\"}]}");
    // Interrupted from the first check on, so the stop falls while the record is read.
    rig.interruptWhen = [] { return true; };
    EXPECT_EQ(rig.run({"discover", "--port", "sim", "--local", "--expect", site}), cli::ExitInterrupted);
    EXPECT_EQ(rig.err, "qndt-cli: interrupted while reading " + test::shownPath(site) + "; nothing was sent\n");
    EXPECT_TRUE(rig.written().empty());
    EXPECT_TRUE(rig.out.isEmpty());
}

#ifndef _WIN32  // pipes and device files as Linux has them
// A pipe would hold the command for ever and a device would fill the memory:
// neither is read, and the bus is not touched.
TEST_F(CliRecord, ARecordThatIsNoFileIsRefusedUnread)
{
    ASSERT_TRUE(dir.isValid());
    const QString fifo = path("pipe.qndt.json");
    // A named pipe: opening it for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = path("zero.qndt.json");
    // A symbolic link to a device; the refusal names the device, so the check looks at what the
    // link leads to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linked));
    for (const auto& [file, what] : {std::pair {fifo, "a pipe"}, {linked, "a device"}}) {
        // Each is refused with ExitUsage and a reason that names the kind of file, before anything
        // goes out on the bus.
        EXPECT_EQ(rig.run({"scan", "--port", "sim", "--local", "--cycles", "1", "--expect", file}), cli::ExitUsage);
        EXPECT_EQ(rig.err, "qndt-cli: " + test::shownPath(file) + " could not be read: it is " + what +
                               ", not a regular file; a record is a file saved by the tool or an editor\n");
        EXPECT_TRUE(rig.written().empty());
    }
}
#endif
