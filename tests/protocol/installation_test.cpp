/*
 * Exercises the installation record: the list of devices a scan found, with technicians' labels,
 * saved as JSON and compared with later scans. Records are made from discoveries of a simulated
 * rig, edited with the helpers below and written to text and read back before comparison, so every
 * case also passes through the file format a technician edits. Further tests pin the file layout
 * and round trip, hand-written and malformed files with their exact messages, paths that are never
 * opened, the RecordWatch a scan window keeps up to date while it scans, and agreement with the
 * JSON schema the build names in QNDT_RECORD_SCHEMA.
 */
#include "installation.h"
#include "simrig.h"
#include "systemwords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace qndt;
using test::SimRig;

namespace {

// What answers a discovery of the simulated installation, as record keys.
std::vector<RecordKey> discoverLocal(SimRig& rig)
{
    // One slot per possible address of each kind; the 64 stations, 16 dimmers and 8 motors match
    // the ranges 01 to 40, 01 to 10 and 01 to 08 given in the reader's messages below.
    std::array<std::int16_t, 64> st {};
    std::array<std::int16_t, 16> dim {}, rly {};
    std::array<std::int16_t, 8> mtr {};
    std::vector<RecordKey> keys;
    LocalHooks hooks;
    // Slots count from zero and addresses from one, so slot 4 becomes address 05; a slot that did
    // not answer leaves no key.
    hooks.done = [&](DeviceKind kind, int slot, bool ok) {
        if (ok)
            keys.push_back({RecordKindOf(kind, InstallationBus::Local), slot + 1});
    };
    // The arrays go in as stations, dimmers, motors, relays, an order that differs from their
    // declaration.
    LocalDiscover(rig.mod, {st.data(), dim.data(), mtr.data(), rly.data()}, hooks);
    return keys;
}

std::vector<RecordKey> discoverNetwork(SimRig& rig)
{
    // Both arrays have NetworkSlots entries, one per possible panel or network station address.
    std::array<std::int16_t, NetworkSlots> panels {}, stations {};
    std::vector<RecordKey> keys;
    NetworkHooks hooks;
    // The last flag is ignored; only whether the device answered decides whether it is kept.
    hooks.done = [&](DeviceKind kind, int slot, bool ok, bool) {
        if (ok)
            keys.push_back({RecordKindOf(kind, InstallationBus::Network), slot + 1});
    };
    NetworkDiscover(rig.mod, {panels.data(), stations.data()}, hooks);
    return keys;
}

// One text per difference, in the order CompareWithRecord or the watch returns them, so tests
// compare the order too.
QStringList texts(const std::vector<RecordDifference>& diffs)
{
    QStringList out;
    for (const RecordDifference& d : diffs)
        out << DifferenceText(d);
    return out;
}

// Every device with the key gets the label; an absent key changes nothing.
void setLabel(InstallationRecord& r, RecordKey key, const QString& label)
{
    for (RecordDevice& d : r.devices)
        if (d.key() == key)
            d.label = label;
}

void removeDevice(InstallationRecord& r, RecordKey key)
{
    // Removes every device with the key through erase and remove_if; removing an absent key is
    // harmless.
    r.devices.erase(std::remove_if(r.devices.begin(), r.devices.end(), [&](const RecordDevice& d) {
                        return d.key() == key;
                    }),
                    r.devices.end());
}

void addDevice(InstallationRecord& r, RecordDevice d)
{
    r.devices.push_back(d);
    // Re-sorted by key after each addition, so a test can add a device anywhere and the record
    // keeps the key order that RecordOfAnswering and the reader are seen to produce below.
    std::sort(r.devices.begin(), r.devices.end(),
              [](const RecordDevice& a, const RecordDevice& b) { return a.key() < b.key(); });
}

} // namespace

// The record taken from one discovery, edited as a technician would, held
// against a second discovery of the installation, changed or not.
TEST(InstallationRecord, ComparedWithTheBus)
{
    // editRecord changes the record before it is saved and read back, changeBus changes the
    // simulated installation before the second discovery, and either may be left empty; expected
    // holds the difference texts in order.
    struct Case {
        const char* what;
        std::function<void(InstallationRecord&)> editRecord;
        std::function<void(SimRig&)> changeBus;
        QStringList expected;
    } cases[] = {
        {"identical", {}, {}, {}},
        {"identical with labels",
         [](InstallationRecord& r) { setLabel(r, {RecordKind::Station, 5}, QStringLiteral("Hall east")); }, {}, {}},
        {"one missing: muted on the bus",
         [](InstallationRecord& r) { setLabel(r, {RecordKind::Station, 5}, QStringLiteral("Hall east")); },
         [](SimRig& rig) {
             // Mutes station 05 in the simulation, so it is still installed but stops answering.
             for (const auto& d : rig.inst.devices())
                 if (auto* s = dynamic_cast<sim::SimStation*>(d.get()); s && s->node == 5)
                     s->faults.mute = true;
         },
         {"Station 05 missing (Hall east)"}},
        {"one missing: only on the drawings",
         [](InstallationRecord& r) {
             // Motor 04 was never on the bus; it exists only in the record.
             addDevice(r, {RecordKind::Motor, 4, QStringLiteral("Blinds, room 12")});
         },
         {}, {"Motor controller 04 missing (Blinds, room 12)"}},
        {"one unexpected",
         [](InstallationRecord& r) { removeDevice(r, {RecordKind::Station, 0x40}); }, {},
         {"Station 40 unexpected"}},
        {"one unexpected: added to the bus", {},
         [](SimRig& rig) { rig.inst.add<sim::SimDimmer>(9); }, {"Dimmer 09 unexpected"}},
        {"one of another kind",
         [](InstallationRecord& r) {
             // Replacing relay device 03 with a dimmer at the same address yields a single change
             // of kind, not one missing and one unexpected device.
             removeDevice(r, {RecordKind::Relay, 3});
             addDevice(r, {RecordKind::Dimmer, 3, QStringLiteral("Stage left")});
         },
         {}, {"Dimmer 03 answers as a relay device (Stage left)"}},
        {"one of each, missing first",
         [](InstallationRecord& r) {
             removeDevice(r, {RecordKind::Relay, 3});
             addDevice(r, {RecordKind::Dimmer, 3, QStringLiteral("Stage left")});
             removeDevice(r, {RecordKind::Station, 1});
             // The label with quotes checks that it survives the JSON round trip inside the
             // difference text.
             addDevice(r, {RecordKind::Station, 4, QStringLiteral("Hall \"west\"")});
         },
         {},
         {"Station 04 missing (Hall \"west\")", "Dimmer 03 answers as a relay device (Stage left)",
          "Station 01 unexpected"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh rig with the same six devices, so no case's bus changes
        // reach the next.
        SimRig rig;
        rig.inst.add<sim::SimStation>(1);
        rig.inst.add<sim::SimStation>(5);
        rig.inst.add<sim::SimStation>(0x40);
        rig.inst.add<sim::SimDimmer>(1);
        rig.inst.add<sim::SimMotor>(1);
        rig.inst.add<sim::SimRelayDevice>(3);
        // No previous record is passed, so every label starts empty until editRecord sets one.
        InstallationRecord record = RecordOfAnswering(InstallationBus::Local, discoverLocal(rig));
        ASSERT_EQ(record.devices.size(), 6u) << c.what;
        if (c.editRecord)
            c.editRecord(record);
        // The record goes through its file, as the technician's edits do.
        const RecordRead read = ReadInstallationRecord(InstallationRecordJson(record));
        ASSERT_TRUE(read.record) << c.what << ": " << read.error.toStdString();
        if (c.changeBus)
            c.changeBus(rig);
        // The second discovery runs on the same rig after changeBus, and its keys are held against
        // the record as read from JSON rather than the one in memory.
        const auto diffs = CompareWithRecord(*read.record, discoverLocal(rig));
        // The last case shows the order: missing devices first, then changes of kind, then
        // unexpected ones.
        EXPECT_EQ(texts(diffs), c.expected) << c.what;
        for (const RecordDifference& d : diffs) {
            // Each difference carries the label the record gave its address.
            const RecordDevice* recorded = read.record->find({d.recorded, d.address});
            // An unexpected device has no recorded entry and so an empty label; otherwise the
            // label is looked up by the recorded kind and the address, which for a change of kind
            // is the kind the record named, not the one that answered.
            EXPECT_EQ(d.label, d.what == DifferenceKind::Unexpected || !recorded ? QString() : recorded->label)
                << c.what;
        }
    }
}

TEST(InstallationRecord, NetworkKindsOnDifferentWiresAreNeverOneAnother)
{
    SimRig rig;
    // Panel 02 and network station 30, found by one network discovery, give a two-device record.
    rig.inst.add<sim::SimPanel>(2);
    rig.inst.add<sim::SimStation>(0x30);
    InstallationRecord record = RecordOfAnswering(InstallationBus::Network, discoverNetwork(rig));
    ASSERT_EQ(record.devices.size(), 2u);
    removeDevice(record, {RecordKind::NetworkStation, 0x30});
    // The record now names a panel at 30 where the bus has a network station at 30.
    addDevice(record, {RecordKind::Panel, 0x30, QStringLiteral("Plant room")});
    // A panel on the panel bus and a station on the device bus share only the
    // number: a missing panel and an unexpected station, not a change of kind.
    EXPECT_EQ(texts(CompareWithRecord(record, discoverNetwork(rig))),
              QStringList({"Panel 30 missing (Plant room)", "Network-level station 30 unexpected"}));
    // A network record used with a local comparison yields this message, while a network
    // comparison yields no problem at all.
    EXPECT_EQ(RecordBusProblem(record, InstallationBus::Local),
              QStringLiteral("This record is of the network scan; it can be compared only with a network scan."));
    EXPECT_EQ(RecordBusProblem(record, InstallationBus::Network), std::nullopt);
}

TEST(InstallationRecord, WrittenAndReadBackWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InstallationRecord r;
    r.bus = InstallationBus::Network;
    // An offset of 3600 seconds is written as +01:00, as the file text below shows.
    r.taken = QDateTime(QDate(2026, 3, 1), QTime(10, 22, 31), QTimeZone(3600));
    r.tool = QStringLiteral("Norvel Quenta Diagnostic Tool Rev 1.21");
    r.port = QStringLiteral("COM3");
    r.devices = {{RecordKind::Panel, 1, QStringLiteral("Main board, level 1")},
                 {RecordKind::Panel, 0xFE, QString()},
                 {RecordKind::NetworkStation, 0xC8, QStringLiteral("Lobby \u00e9 \"north\" \\ door")}};
    // A path without the extension gets .qndt.json added; one that already ends in it is returned
    // as it is.
    const QString path = InstallationFilePath(dir.filePath(QStringLiteral("site")));
    EXPECT_TRUE(path.endsWith("site.qndt.json"));
    EXPECT_EQ(InstallationFilePath(QStringLiteral("a/b.qndt.json")), "a/b.qndt.json");
    ASSERT_TRUE(WriteInstallationFile(systemFiles(), path, r).ok());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // One device a line, members in a fixed order, empty labels written to be filled in.
    EXPECT_TRUE(text.startsWith("{\n  \"bus\": \"network\",\n  \"taken\": \"2026-03-01T10:22:31+01:00\",\n"));
    EXPECT_TRUE(text.contains("\n    {\"address\": \"FE\", \"kind\": \"panel\", \"label\": \"\"},\n"));

    const RecordRead back = ReadInstallationFile(path);
    ASSERT_TRUE(back.record) << back.error.toStdString();
    EXPECT_EQ(back.record->bus, r.bus);
    EXPECT_EQ(back.record->taken, r.taken);
    EXPECT_EQ(back.record->tool, r.tool);
    EXPECT_EQ(back.record->port, r.port);
    ASSERT_EQ(back.record->devices.size(), 3u);
    // Devices come back in written order with every label intact, the accented, quoted and
    // backslashed one included.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.record->devices[i].key(), r.devices[i].key());
        EXPECT_EQ(back.record->devices[i].label, r.devices[i].label);
    }

    // A new record of the same bus keeps the labels of the devices it shares.
    const InstallationRecord again = RecordOfAnswering(
        InstallationBus::Network, {{RecordKind::NetworkStation, 0xC8}, {RecordKind::Panel, 2}, {RecordKind::Panel, 1}},
        &*back.record);
    // The answering keys arrive out of order and come back as panel 01, panel 02, network station
    // C8; panel 01 and station C8 keep their old labels, the new panel 02 gets an empty one, and
    // panel FE, no longer answering, is dropped.
    ASSERT_EQ(again.devices.size(), 3u);
    EXPECT_EQ(again.devices[0].label, "Main board, level 1");
    EXPECT_EQ(again.devices[1].label, "");
    EXPECT_EQ(again.devices[2].label, r.devices[2].label);

    const QString absent = dir.filePath(QStringLiteral("absent.qndt.json"));
    const RecordRead none = ReadInstallationFile(absent);
    EXPECT_FALSE(none.record);
    // A missing file gives no record and a message of the shown path, "could not be read" and the
    // reason opening it fails.
    EXPECT_EQ(none.error, test::shownPath(absent) + " could not be read: " + test::reasonItCannotOpen(absent));
    const QString nowhere = dir.filePath(QStringLiteral("no/x.qndt.json"));
    // Writing into a folder that does not exist fails the same way, with "could not be written"
    // and the reason for opening to write.
    const FileResult refused = WriteInstallationFile(systemFiles(), nowhere, r);
    EXPECT_EQ(refused.message(), test::shownPath(nowhere) + " could not be written: " +
                                     test::reasonItCannotOpen(nowhere, QIODevice::WriteOnly));
}

TEST(InstallationRecord, HandWrittenFromTheDrawings)
{
    // In any order, lower-case digits, without the time, tool or port, with a
    // byte order mark as some editors write.
    const QByteArray text = "\xEF\xBB\xBF{ \"devices\": [\r\n"
                            "  { \"kind\": \"relay\", \"address\": \"0a\", \"label\": \"Car park\" },\r\n"
                            "  { \"address\": \"01\", \"kind\": \"station\" }\r\n"
                            "], \"bus\": \"local\" }\r\n";
    // The byte order mark, the CRLF line ends, the member order and the missing label are all
    // accepted.
    const RecordRead read = ReadInstallationRecord(text);
    ASSERT_TRUE(read.record) << read.error.toStdString();
    // With no taken member the time is left invalid instead of made up.
    EXPECT_FALSE(read.record->taken.isValid());
    // Devices come back sorted by key, station 01 before relay 0A though the file lists the relay
    // first, and the lower-case "0a" reads as 10.
    ASSERT_EQ(read.record->devices.size(), 2u);
    EXPECT_EQ(read.record->devices[0].key(), (RecordKey {RecordKind::Station, 1}));
    EXPECT_EQ(read.record->devices[1].key(), (RecordKey {RecordKind::Relay, 10}));
    EXPECT_EQ(read.record->devices[1].label, "Car park");
}

TEST(InstallationRecord, MalformedFilesAreToldExactlyAndNeverHalfLoaded)
{
    const char* head = "{\n  \"bus\": \"local\",\n  \"devices\": [\n";
    // Wraps a device list in a complete record that closes properly, so only the devices are at
    // fault.
    auto file = [&](const char* devices) { return QByteArray(head) + devices + "\n  ]\n}\n"; };
    const struct Case {
        const char* what;
        QByteArray text;
        const char* error;
    } cases[] = {
        {"empty", "  \n", "the file is empty; a record is a JSON object with bus and devices"},
        {"truncated", QByteArray(head) + "    {\"address\": \"01\", \"kind\": \"station\"},\n    {\"addr",
         "line 5: the file ends before the record does (unterminated string); is it cut short?"},
        {"truncated after a device", QByteArray(head) + "    {\"address\": \"01\", \"kind\": \"station\"}\n",
         "line 5: the file ends before the record does (unterminated array); is it cut short?"},
        {"a comma left out", file("    {\"address\": \"01\", \"kind\": \"station\"}\n    {\"address\": \"02\", "
                                  "\"kind\": \"station\"}"),
         "line 5, column 5: missing value separator; this is not JSON as a record is written"},
        {"a list, not a record", "[]", "line 1: a record is a JSON object with bus and devices, this is a list"},
        {"devices of the wrong type", "{\n  \"bus\": \"local\",\n  \"devices\": {}\n}",
         "line 3, devices: a list [ ... ] of devices was expected, found an object"},
        {"a device of the wrong type", file("    \"01 station\""),
         "line 4, devices[0]: a device such as {\"address\": \"05\", \"kind\": \"station\"} was expected, found "
         "\"01 station\""},
        {"address as a number", file("    {\"address\": 5, \"kind\": \"station\"}"),
         "line 4, devices[0].address: the number 5 is no address; write two hexadecimal digits in quotes, as the "
         "tool shows addresses: \"0A\""},
        {"label of the wrong type", file("    {\"address\": \"05\", \"kind\": \"station\", \"label\": 12}"),
         "line 4, devices[0].label: a label is text in quotes, found the number 12"},
        {"unknown kind", file("    {\"address\": \"01\", \"kind\": \"station\"},\n    {\"address\": \"02\", "
                              "\"kind\": \"stations\"}"),
         "line 5, devices[1].kind: \"stations\" is no kind of device; kinds are station, dimmer, motor or relay"},
        {"kind of the other scan", file("    {\"address\": \"02\", \"kind\": \"panel\"}"),
         "line 4, devices[0].kind: a panel is found by the network scan, and this record is of the local scan; "
         "kinds here are station, dimmer, motor or relay"},
        {"address with a sign", file("    {\"address\": \"+5\", \"kind\": \"station\"}"),
         "line 4, devices[0].address: \"+5\" is no address; write two hexadecimal digits in quotes, as the tool "
         "shows addresses: \"0A\""},
        {"address with a space", file("    {\"address\": \"05\", \"kind\": \"station\"},\n"
                                      "    {\"address\": \" 5\", \"kind\": \"dimmer\"}"),
         "line 5, devices[1].address: \" 5\" is no address; write two hexadecimal digits in quotes, as the tool "
         "shows addresses: \"0A\""},
        {"address out of range", file("    {\"address\": \"41\", \"kind\": \"station\"}"),
         "line 4, devices[0].address: \"41\" is out of range: a station's address is 01 to 40"},
        {"motor address out of range", file("    {\"address\": \"09\", \"kind\": \"motor\"}"),
         "line 4, devices[0].address: \"09\" is out of range: a motor controller's address is 01 to 08"},
        {"address 00", file("    {\"address\": \"00\", \"kind\": \"dimmer\"}"),
         "line 4, devices[0].address: \"00\" is out of range: a dimmer's address is 01 to 10"},
        {"duplicate address",
         file("    {\"address\": \"05\", \"kind\": \"station\"},\n    {\"address\": \"05\", \"kind\": \"dimmer\"},\n"
              "    {\"address\": \"05\", \"kind\": \"station\", \"label\": \"again\"}"),
         "line 6, devices[2]: station 05 is listed twice (first on line 4)"},
        {"misspelt member", file("    {\"address\": \"05\", \"kind\": \"station\", \"lable\": \"Hall\"}"),
         "line 4, devices[0].lable: unknown member; a device has address, kind and label"},
        {"no address", file("    {\"kind\": \"station\"}"),
         "line 4, devices[0]: the device says no address; add \"address\": \"05\""},
        {"no bus", "{\n  \"devices\": []\n}", "line 1: the record says no bus; add \"bus\": \"local\" or \"network\""},
        {"bus unknown", "{\n  \"bus\": \"blue\",\n  \"devices\": []\n}",
         "line 2, bus: \"blue\" is no bus; write \"local\" (the local scan) or \"network\" (the network scan)"},
        {"bus given twice", "{\n  \"bus\": \"local\",\n  \"bus\": \"network\",\n  \"devices\": []\n}",
         "line 3, bus: given twice; say it once"},
        {"a member named with a dot", "{\n  \"bus\": \"local\",\n  \"devices\": [],\n  \"x.y\": 1\n}",
         "line 4, x.y: unknown member; a record has bus, devices and, if you like, taken, tool and port"},
        {"a kind given twice", file("    {\"address\": \"05\", \"kind\": \"station\"},\n    {\"address\": \"06\",\n"
                                    "     \"kind\": \"station\", \"kind\": \"dimmer\"}"),
         "line 6, devices[1].kind: given twice; say it once"},
        {"a device of many members, one given twice",
         file("    {\"address\": \"05\", \"kind\": \"station\",\n     \"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4, "
              "\"e\": 5, \"f\": 6,\n     \"g\": 7, \"f\": 8}"),
         "line 5, devices[0].a: unknown member; a device has address, kind and label (and 7 more problems after "
         "it)"},
        {"no date", "{\n  \"bus\": \"local\",\n  \"taken\": \"Tuesday\",\n  \"devices\": []\n}",
         "line 3, taken: \"Tuesday\" is no date and time; write it as \"2026-03-01T10:22:31+01:00\" or leave it "
         "out"},
        {"the first of several problems",
         file("    {\"address\": \"05\", \"kind\": \"lamp\"},\n    {\"address\": \"99\", \"kind\": \"relay\"}"),
         "line 4, devices[0].kind: \"lamp\" is no kind of device; kinds are station, dimmer, motor or relay (and 1 "
         "more problem after it)"},
    };
    // Every case must give no record at all, never a partial one, and exactly its message.
    for (const Case& c : cases) {
        const RecordRead read = ReadInstallationRecord(c.text);
        EXPECT_FALSE(read.record) << c.what;
        EXPECT_EQ(read.error.toStdString(), c.error) << c.what;
    }
}

#ifndef _WIN32  // pipes and device files as Linux has them
// Only a regular file of a record's size is read: a pipe would wait for a
// writer for ever and a device never ends, so neither is opened at all.
TEST(InstallationRecord, OnlyARegularFileOfARecordsSizeIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.qndt.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = dir.filePath(QStringLiteral("random.qndt.json"));
    // The link to a device is reported as a device, so the check follows the link to what it
    // points at.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), linked));
    // Larger than any record: every address of both scans with a long label.
    const QString large = dir.filePath(QStringLiteral("large.qndt.json"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1024 * 1024 + 1 = 1048577 spaces, one byte over a mebibyte; the message repeats that
        // count.
        ASSERT_EQ(f.write(QByteArray(1024 * 1024 + 1, ' ')), 1024 * 1024 + 1);
    }
    // Shared ending of the messages for the four paths that are not regular files; the oversized
    // file has a message of its own.
    const QString advice = QStringLiteral(", not a regular file; a record is a file saved by the tool or an editor");
    const struct Case {
        QString path;
        QString error;
    } cases[] = {
        {fifo, test::shownPath(fifo) + " could not be read: it is a pipe" + advice},
        {"/dev/zero", "/dev/zero could not be read: it is a device" + advice},
        {linked, test::shownPath(linked) + " could not be read: it is a device" + advice},
        {dir.path(), test::shownPath(dir.path()) + " could not be read: it is a folder" + advice},
        {large, test::shownPath(large) + " is 1048577 bytes long; a record is a few kilobytes, so this is none"},
    };
    for (const Case& c : cases) {
        const RecordRead read = ReadInstallationFile(c.path);
        EXPECT_FALSE(read.record) << c.path.toStdString();
        EXPECT_EQ(read.error, c.error);
    }
}
#endif

// A scan window's view of the record while its scan runs.
TEST(InstallationRecord, WatchFollowsWhatAnswers)
{
    InstallationRecord r;
    r.bus = InstallationBus::Local;
    r.devices = {{RecordKind::Station, 1, QStringLiteral("Hall")}, {RecordKind::Dimmer, 2, QStringLiteral("Stage")}};
    std::set<RecordKey> inScan {{RecordKind::Station, 1}, {RecordKind::Dimmer, 2}};
    const auto scan = [&](RecordKey k) { return inScan.count(k) > 0; };
    // The watch collects what was heard; refresh, given which keys the running scan covers,
    // recomputes the differences against the record and returns whether they changed.
    RecordWatch watch;
    watch.heard({RecordKind::Station, 1}, true);
    watch.heard({RecordKind::Dimmer, 2}, true);
    EXPECT_FALSE(watch.refresh(scan));  // no record: nothing to hold it against
    watch.setRecord(r);
    // With the record set and both recorded devices heard, nothing differs, so nothing changed.
    EXPECT_FALSE(watch.refresh(scan));
    EXPECT_TRUE(watch.differences().empty());
    EXPECT_EQ(watch.recordedAt({RecordKind::Dimmer, 2}), "Recorded: Dimmer 02, Stage");
    EXPECT_EQ(watch.recordedAt({RecordKind::Dimmer, 3}), "");

    // The dimmer stops answering: missing; a relay device answers at its address.
    watch.heard({RecordKind::Dimmer, 2}, false);
    // A recorded device that stops answering becomes missing, and the refresh reports a change.
    EXPECT_TRUE(watch.refresh(scan));
    EXPECT_EQ(texts(watch.differences()), QStringList {"Dimmer 02 missing (Stage)"});
    EXPECT_EQ(watch.differencesAt({RecordKind::Dimmer, 2}), "Dimmer 02 missing (Stage)");
    inScan.insert({RecordKind::Relay, 2});
    watch.heard({RecordKind::Relay, 2}, true);
    // The relay device answering at 02 turns the dimmer's absence into one change of kind.
    EXPECT_TRUE(watch.refresh(scan));
    EXPECT_EQ(texts(watch.differences()), QStringList {"Dimmer 02 answers as a relay device (Stage)"});
    // Both addresses concerned show it.
    EXPECT_EQ(watch.differencesAt({RecordKind::Relay, 2}), "Dimmer 02 answers as a relay device (Stage)");
    EXPECT_EQ(watch.differencesAt({RecordKind::Dimmer, 2}), "Dimmer 02 answers as a relay device (Stage)");
    EXPECT_EQ(watch.differencesAt({RecordKind::Station, 1}), "");

    // The dimmer answers again: the relay device is left unexpected.
    watch.heard({RecordKind::Dimmer, 2}, true);
    EXPECT_TRUE(watch.refresh(scan));
    EXPECT_EQ(texts(watch.differences()), QStringList {"Relay device 02 unexpected"});
    // Nothing was heard since the last refresh, so the next one reports no change.
    EXPECT_FALSE(watch.refresh(scan));
    // A device left out of the scan is not taken to answer.
    inScan.erase({RecordKind::Relay, 2});
    inScan.erase({RecordKind::Station, 1});
    // The relay device no longer counts as unexpected, and station 01, still in the record,
    // becomes missing.
    EXPECT_TRUE(watch.refresh(scan));
    EXPECT_EQ(texts(watch.differences()), QStringList {"Station 01 missing (Hall)"});
    // forget drops what was heard but keeps the record, so after it every recorded device in the
    // scan is missing until heard again.
    watch.forget();
    inScan.insert({RecordKind::Station, 1});
    watch.refresh(scan);
    EXPECT_EQ(texts(watch.differences()), QStringList({"Station 01 missing (Hall)", "Dimmer 02 missing (Stage)"}));
}

// The schema in docs/ says what the reader takes: the same buses, kinds and
// address ranges.
TEST(InstallationRecord, SchemaAgreesWithTheReader)
{
    // The schema's path comes from the build through QNDT_RECORD_SCHEMA.
    QFile f(QStringLiteral(QNDT_RECORD_SCHEMA));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject schema = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_FALSE(schema.isEmpty());
    const QJsonObject device = schema["$defs"]["device"].toObject();
    QStringList kinds;
    for (const QJsonValue v : device["properties"]["kind"]["enum"].toArray())
        kinds << v.toString();
    QStringList buses;
    for (const QJsonValue v : schema["properties"]["bus"]["enum"].toArray())
        buses << v.toString();
    // The bus enum must list exactly local then network, in that order.
    EXPECT_EQ(buses, QStringList({InstallationBusKey(InstallationBus::Local),
                                  InstallationBusKey(InstallationBus::Network)}));

    // The address pattern that applies to each kind.
    auto patternOf = [&](const QString& kind) {
        // Takes the first allOf rule whose if names the kind, by enum or by const, and returns its
        // address pattern; with no such rule it returns an empty expression, which the assertion
        // below rejects.
        for (const QJsonValue rule : device["allOf"].toArray()) {
            const QJsonObject when = rule["if"]["properties"]["kind"].toObject();
            // A single const is wrapped in an array, so one contains test serves both forms.
            const QJsonArray any = when.contains("enum") ? when["enum"].toArray() : QJsonArray {when["const"]};
            if (any.contains(kind))
                return QRegularExpression(rule["then"]["properties"]["address"]["pattern"].toString());
        }
        return QRegularExpression();
    };
    const RecordKind all[] = {RecordKind::Station, RecordKind::Dimmer, RecordKind::Motor,
                              RecordKind::Relay,   RecordKind::Panel,  RecordKind::NetworkStation};
    // The schema must list exactly the six kinds here, so it cannot hold a kind the reader lacks.
    ASSERT_EQ(kinds.size(), int(std::size(all)));
    for (RecordKind k : all) {
        const QString key = RecordKindKey(k);
        EXPECT_TRUE(kinds.contains(key)) << key.toStdString();
        const QRegularExpression pattern = patternOf(key);
        ASSERT_TRUE(pattern.isValid() && !pattern.pattern().isEmpty()) << key.toStdString();
        // The reader and the schema take exactly the same addresses, upper or lower case.
        for (int a = 0; a < 256; ++a) {
            // Each address 00 to FF, in upper and lower case, goes into a one-device record on its
            // kind's own bus: 256 addresses, 2 spellings and 6 kinds make 3072 reads, each of
            // which must be accepted exactly when the schema pattern matches.
            for (const QString& text : {AddressText(a), AddressText(a).toLower()}) {
                const QByteArray file = QStringLiteral("{\"bus\": \"%1\", \"devices\": [{\"address\": \"%2\", "
                                                       "\"kind\": \"%3\"}]}")
                                            .arg(InstallationBusKey(BusOf(k)), text, key)
                                            .toUtf8();
                EXPECT_EQ(ReadInstallationRecord(file).record.has_value(), pattern.match(text).hasMatch())
                    << key.toStdString() << " " << text.toStdString();
            }
        }
    }
}
