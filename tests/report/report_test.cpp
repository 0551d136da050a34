/*
 * Tests the per-device poll tally and the reports built from it. `DeviceHealth` counts each
 * device's polls, failures and reply times, keyed by kind and address. `HealthReportHtml` and
 * `HealthReportCsv` render those tallies for a scan set, grouped by bus, and can also compare the
 * scan with an installation record. `WriteHealthReport` writes both files through a file-system
 * object, and `ReportFilesFor` derives the paired file names. Some tests drive a simulated rig
 * through `LocalDiscover` and `LocalCycle`, so the tallies come from real poll hooks rather than
 * hand-made records.
 */
#include "devicehealth.h"
#include "healthreport.h"
#include "memoryfiles.h"
#include "scanengine.h"
#include "simrig.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qndt;

namespace {
// Scope guard that sets the default `QLocale` to US English, so thousands grouping ("1,204") and
// the decimal point match the expected strings; the destructor restores the system locale even
// when an assertion returns early.
struct EnglishLocale {
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(QLocale::system()); }
};
} // namespace

TEST(DeviceHealth, CountsFailuresAndReplyTimes)
{
    EnglishLocale english;
    DeviceHealth h;
    const DeviceId st {DeviceKind::Station, 5};
    // A device with no record still gets a summary sentence rather than an empty string.
    EXPECT_EQ(h.summary(st), "not polled since the totals were cleared");
    h.record(st, true, 2100);
    h.record(st, false, 25000);  // a failure's time is no reply time
    h.record(st, true, 2800);
    h.record(st, true, 2300);
    const HealthRecord* r = h.find(st);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->polls, 4);
    EXPECT_EQ(r->failures, 1);
    EXPECT_EQ(r->lastUs, 2300);
    // Worked numbers: the three successful times 2100, 2800 and 2300 µs give min 2.1, mean 2.4 and
    // max 2.8 ms. The failure counts as a poll but not as a reply, so 1 of 4 polls failed, giving
    // 25.00 %.
    EXPECT_EQ(h.summary(st), "polls 4, failed 1 (25.00 %), reply 2.1 / 2.4 / 2.8 ms min / mean / max");
    // Kinds and addresses are kept apart.
    EXPECT_EQ(h.find({DeviceKind::Dimmer, 5}), nullptr);
    const DeviceId panel {DeviceKind::Panel, 0xFE};
    // 1204 failures with a zero time: the summary groups the count through the locale, and with no
    // successful reply it prints "no reply" instead of times.
    for (int i = 0; i < 1204; ++i)
        h.record(panel, false, 0);
    EXPECT_EQ(h.summary(panel), "polls 1,204, failed 1,204 (100.00 %), no reply");
    // `clear` drops every record, so a later `find` returns null again.
    h.clear();
    EXPECT_EQ(h.find(st), nullptr);
}

TEST(HealthReport, WrittenFromAScanWithFaults)
{
    EnglishLocale english;
    test::SimRig rig;
    rig.inst.add<sim::SimStation>(1);
    auto& mute = rig.inst.add<sim::SimStation>(2);
    auto& flaky = rig.inst.add<sim::SimStation>(3);
    rig.inst.add<sim::SimDimmer>(4);
    // Slot tables that `LocalDiscover` fills; `found` only points into them, so they must outlive
    // every `LocalCycle` call below.
    std::array<std::int16_t, 64> st {};
    std::array<std::int16_t, 16> dim {}, rly {};
    std::array<std::int16_t, 8> mtr {};
    const LocalFound found {st.data(), dim.data(), mtr.data(), rly.data()};
    LocalDiscover(rig.mod, found, {});
    st[1] = -1;  // added by hand although it did not answer
    mute.faults.mute = true;

    DeviceHealth health;
    LocalHooks hooks;
    // Every non-station kind is filed as a Dimmer, with the address taken as slot + 1. The time
    // comes from `rig.mod.LastReplyUs`, read just after the poll that ended.
    hooks.done = [&](DeviceKind kind, int slot, bool ok) {
        const DeviceKind cls = kind == DeviceKind::Station ? DeviceKind::Station : DeviceKind::Dimmer;
        health.record({cls, slot + 1}, ok, rig.mod.LastReplyUs);
    };
    for (int cycle = 0; cycle < 8; ++cycle) {
        // The checksum fault is on only in cycles 0 and 4, so station 3 fails 2 of 8 polls, the
        // 25.00 % expected in the CSV.
        flaky.faults.badChecksum = cycle % 4 == 0;
        LocalCycle(rig.mod, found, hooks);
    }
    // Every reply takes the same time on the simulated bus.
    const HealthRecord* good = health.find({DeviceKind::Station, 1});
    ASSERT_NE(good, nullptr);
    EXPECT_GT(good->minUs, 2000);
    EXPECT_EQ(good->minUs, good->maxUs);
    EXPECT_EQ(health.find({DeviceKind::Station, 3})->failures, 2);

    // Panel 9 is in the scan but never polled, which exercises the "not polled" row on the panel
    // bus.
    const ScanSet devices {{DeviceKind::Station, 1}, {DeviceKind::Station, 2}, {DeviceKind::Station, 3},
                           {DeviceKind::Dimmer, 4}, {DeviceKind::Panel, 9}};
    // The last field is the cycle count, printed as "Cycles run" and passed again to the CSV as 8.
    ReportInfo info {QStringLiteral("Local scan"), QStringLiteral("COM3 <test>"), QStringLiteral("1.0"),
                     QDateTime(QDate(2026, 12, 13), QTime(10, 30)), 8};
    const QString html = HealthReportHtml(info, devices, health);
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("COM3 &lt;test&gt;"));  // outside text is escaped
    EXPECT_FALSE(html.contains("<test>"));
    EXPECT_TRUE(html.contains("<dt>Cycles run</dt><dd>8</dd>"));
    // Worst first: the station that never answered, then the flaky one.
    const auto worst = html.indexOf("<h2>Worst devices</h2>");
    const auto never = html.indexOf("<li>Station 02", worst);
    const auto flakyAt = html.indexOf("<li>Station 03", worst);
    ASSERT_GT(never, worst);
    EXPECT_GT(flakyAt, never);
    EXPECT_EQ(html.indexOf("<li>Station 01"), -1);
    EXPECT_TRUE(html.contains("<td>Station</td><td>02</td><td>8</td><td>8</td><td>100.00 %</td><td></td><td></td>"
                              "<td>never answered</td>"));
    // One section per bus, the panel bus after the device bus.
    const auto blue = html.indexOf("<h2>Blue Channel (Pallix Devices)</h2>");
    const auto brown = html.indexOf("<h2>Brown Channel (Panels)</h2>");
    EXPECT_GT(blue, 0);
    EXPECT_GT(brown, blue);
    // An unpolled device gets one cell spanning the five figure columns, followed by its status.
    EXPECT_TRUE(html.contains("<td>Panel</td><td>09</td><td colspan=\"5\"></td><td>not polled</td>"));

    // Rows end in CRLF; six lines are the header plus one row per device in the scan set. Row 4
    // (the dimmer) is not checked.
    const QStringList csv = HealthReportCsv(devices, health, 8).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 6);
    EXPECT_EQ(csv[0], "bus,device,address,polls,failed,failure_rate_percent,last_ms,min_ms,mean_ms,max_ms,status");
    // All replies take the same time, so last, min, mean and max print the same one-decimal
    // millisecond figure, for example 2300 µs becomes "2.3".
    const QString t = QString::number(good->minUs / 1000.0, 'f', 1);
    EXPECT_EQ(csv[1], QStringLiteral("Blue Channel (Pallix Devices),Station,01,8,0,0.00,%1,%1,%1,%1,ok").arg(t));
    EXPECT_EQ(csv[2], "Blue Channel (Pallix Devices),Station,02,8,8,100.00,,,,,never answered");
    EXPECT_EQ(csv[3], QStringLiteral("Blue Channel (Pallix Devices),Station,03,8,2,25.00,%1,%1,%1,%1,errors").arg(t));
    // A device that was never polled shows zero counts and empty rate and time fields.
    EXPECT_EQ(csv[5], "Brown Channel (Panels),Panel,09,0,0,,,,,,not polled");
}

TEST(HealthReport, WritesBothFilesOrSaysWhy)
{
    DeviceHealth health;
    health.record({DeviceKind::Panel, 1}, true, 5000);
    const ScanSet devices {{DeviceKind::Panel, 1}};
    const ReportInfo info {QStringLiteral("Network scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                           QDateTime::currentDateTime(), 1};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The CSV sits beside the page with the same stem, spaces kept.
    const ReportFiles files = ReportFilesFor(dir.filePath("site report.html"));
    EXPECT_EQ(files.csv, dir.filePath("site report.csv"));
    EXPECT_TRUE(WriteHealthReport(systemFiles(), files, info, devices, health).ok());
    QFile csv(files.csv);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("Panel,01,1,0,0.00,5.0,5.0,5.0,5.0,ok"));
    // The directory does not exist, so the write fails. The message starts with the page path in
    // native separators.
    const FileResult missing =
        WriteHealthReport(systemFiles(), ReportFilesFor(dir.filePath("missing/report.html")), info, devices, health);
    EXPECT_TRUE(missing.message().startsWith(QDir::toNativeSeparators(dir.filePath("missing/report.html")) +
                                             " could not be written: "))
        << missing.message().toStdString();

    // Written whole or not at all: room for the page but not the table leaves both as they were.
    test::MemoryFiles disk;
    disk.files["/r/site.html"] = "old page";
    const qint64 page = HealthReportHtml(info, devices, health).toUtf8().size();
    // The capacity allows the existing 8 bytes of "old page" plus the new page plus 20 bytes, so
    // the page fits but the table does not. The expected result is a failure naming the CSV, with
    // the old page restored and usage back to 8: both files are written or neither is.
    disk.capacity = 8 + page + 20;
    const FileResult full = WriteHealthReport(disk, ReportFilesFor("/r/site.html"), info, devices, health);
    EXPECT_EQ(full.path, "/r/site.csv");
    EXPECT_EQ(full.reason, "No space left on device");
    EXPECT_EQ(disk.files, (std::map<QString, QByteArray> {{"/r/site.html", "old page"}}));
    EXPECT_EQ(disk.used(), 8);
}

TEST(HealthReport, TakesTheNameBeforeWhateverExtensionWasTyped)
{
    // Each case maps a chosen name to the stem both files share. The extension case doesn't matter
    // (".HTM"), only the last suffix goes ("a.b.csv"), and "plant 3.5" and a bare ".html" stay
    // whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/r/site.html", "/r/site"}, {"/r/site.csv", "/r/site"},   {"/r/site.HTM", "/r/site"},
        {"/r/site.txt", "/r/site"},  {"/r/site", "/r/site"},       {"/r/a.b.csv", "/r/a.b"},
        {"/r/plant 3.5", "/r/plant 3.5"}, {"/r/.html", "/r/.html"},
    };
    for (const auto& [chosen, stem] : cases) {
        SCOPED_TRACE(chosen);
        const ReportFiles f = ReportFilesFor(QString::fromLatin1(chosen));
        EXPECT_EQ(f.html, QString::fromLatin1(stem) + ".html");
        EXPECT_EQ(f.csv, QString::fromLatin1(stem) + ".csv");
    }
}

// A scan of nothing is no clean bill: the report says that no device
// answered, and that the cycles ran against nothing.
TEST(HealthReport, AScanOfNoDeviceSaysSoInBothFiles)
{
    EnglishLocale english;
    DeviceHealth health;
    struct Case {
        ScanSet devices;
        std::int64_t cycles;
        const char* said;
    };
    // The HTML groups 1234 as "1,234", says "one cycle" for 1 and uses other wording for 0. A
    // non-empty scan with no polls gets a different sentence.
    const Case cases[] = {
        {{}, 1234, "No device answered: there was no device in the scan, so its 1,234 cycles polled nothing."},
        {{}, 1, "No device answered: there was no device in the scan, so its one cycle polled nothing."},
        {{}, 0, "No device answered: there was no device in the scan, and no cycle ran."},
        {{{DeviceKind::Panel, 1}}, 0, "No device in the scan has been polled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const ReportInfo info {QStringLiteral("Local scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                               QDateTime::currentDateTime(), c.cycles};
        const QString html = HealthReportHtml(info, c.devices, health);
        EXPECT_TRUE(html.contains(QStringLiteral("<p>%1</p>").arg(QString::fromLatin1(c.said))));
        EXPECT_FALSE(html.contains("answered every poll"));
        const QStringList csv = HealthReportCsv(c.devices, health, c.cycles).split("\r\n", Qt::SkipEmptyParts);
        // Header plus a single row in every case.
        ASSERT_EQ(csv.size(), 2);
        if (c.devices.empty()) {
            // With an empty scan, the CSV puts the same sentence, quoted, in the last of eleven
            // columns after ten empty fields. There the count is not grouped.
            QString said = QString::fromLatin1(c.said).replace("1,234", "1234");
            EXPECT_EQ(csv[1], ",,,,,,,,,,\"" + said + "\"");
        }
    }
    // Devices polled without a failure, and one added but not yet polled.
    health.record({DeviceKind::Panel, 1}, true, 5000);
    const ReportInfo info {QStringLiteral("Network scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                           QDateTime::currentDateTime(), 1};
    EXPECT_TRUE(HealthReportHtml(info, {{DeviceKind::Panel, 1}}, health)
                    .contains("<p>Every device in the scan answered every poll.</p>"));
    // Panel 2 is in the scan but has no record, which turns the sentence into the "one device ...
    // not polled" form.
    EXPECT_TRUE(HealthReportHtml(info, {{DeviceKind::Panel, 1}, {DeviceKind::Panel, 2}}, health)
                    .contains("<p>Every device polled answered every poll; one device in the scan was not polled.</p>"));
}

TEST(DeviceHealth, TotalPoolsEveryDevice)
{
    DeviceHealth h;
    EXPECT_EQ(h.total().polls, 0);
    h.record({DeviceKind::Station, 1}, true, 3000);
    h.record({DeviceKind::Station, 1}, true, 5000);
    h.record({DeviceKind::Panel, 1}, false, 25000);
    h.record({DeviceKind::Panel, 2}, true, 1000);
    h.record({DeviceKind::Dimmer, 9}, false, 25000);  // never answered: no part in the times
    // Worked numbers: 5 polls, 2 failures and 3 replies. The two failed 25000 µs polls are left
    // out of the times, so min is 1000, max is 5000 and the mean is (3000 + 5000 + 1000) / 3 =
    // 3000.
    const HealthRecord t = h.total();
    EXPECT_EQ(t.polls, 5);
    EXPECT_EQ(t.failures, 2);
    EXPECT_EQ(t.replies, 3);
    EXPECT_EQ(t.minUs, 1000);
    EXPECT_EQ(t.maxUs, 5000);
    EXPECT_DOUBLE_EQ(t.meanUs(), 3000.0);
}

// The scan held against its installation record: the differences first,
// then every recorded device with its label; when nothing differs, one line
// at the top says so.
TEST(HealthReport, AgainstTheInstallationRecord)
{
    EnglishLocale english;
    test::SimRig rig;
    rig.inst.add<sim::SimStation>(1);
    auto& hall = rig.inst.add<sim::SimStation>(4);
    rig.inst.add<sim::SimRelayDevice>(2);
    std::array<std::int16_t, 64> st {};
    std::array<std::int16_t, 16> dim {}, rly {};
    std::array<std::int16_t, 8> mtr {};
    const LocalFound found {st.data(), dim.data(), mtr.data(), rly.data()};
    // Runs discovery again and keeps a record key only for devices that answered, at slot + 1.
    // Each call reflects the rig's current faults and devices.
    auto answering = [&] {
        std::vector<RecordKey> keys;
        LocalHooks hooks;
        hooks.done = [&](DeviceKind kind, int slot, bool ok) {
            if (ok)
                keys.push_back({RecordKindOf(kind, InstallationBus::Local), slot + 1});
        };
        LocalDiscover(rig.mod, found, hooks);
        return keys;
    };

    RecordComparison against;
    // The name contains markup, to check that it is escaped on the page.
    against.name = QStringLiteral("hall <b>.qndt.json");
    against.record = RecordOfAnswering(InstallationBus::Local, answering());
    against.record.taken = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    against.record.port = QStringLiteral("COM1");
    // Indexes 0 and 1 are the stations at 1 and 4, in the order discovery answered; index 2 is the
    // relay device.
    against.record.devices[0].label = QStringLiteral("Entrance");
    against.record.devices[1].label = QStringLiteral("Hall & stairs");
    ReportInfo info {QStringLiteral("Local scan"), QStringLiteral("COM1"), QStringLiteral("1.0"),
                     QDateTime(QDate(2026, 12, 13), QTime(10, 30)), 0};
    const ScanSet devices {{DeviceKind::Station, 1}, {DeviceKind::Station, 4}, {DeviceKind::Relay, 2}};
    // Empty tally: the record comparison needs no polls.
    const DeviceHealth health;

    // Nothing differs: one line at the top, and the record listed.
    against.differences = CompareWithRecord(against.record, answering());
    ASSERT_TRUE(against.differences.empty());
    info.against = against;
    QString html = HealthReportHtml(info, devices, health);
    const auto line = html.indexOf("<p class=\"record ok\">No differences from the installation record "
                                   "hall &lt;b&gt;.qndt.json: every recorded device answers as recorded, and "
                                   "nothing else answers.</p>");
    ASSERT_GT(line, 0);
    EXPECT_LT(line, html.indexOf("<h2>"));  // before any section
    // The "ok" line appears exactly once, at the top, and not again inside the section.
    EXPECT_EQ(html.count("class=\"record ok\""), 1);
    EXPECT_TRUE(html.contains("<h3>Differences</h3>\n<p>None: every recorded device answers as recorded"));
    EXPECT_TRUE(html.contains("<tr class=\"ok\"><td>Station</td><td>04</td><td>Hall &amp; stairs</td>"
                              "<td>answers</td></tr>"));
    EXPECT_TRUE(html.contains("<dt>Taken on port</dt><dd>COM1</dd>"));

    // The hall station stops answering, a dimmer is recorded where the relay
    // device answers, and a station no one recorded turns up.
    hall.faults.mute = true;
    rig.inst.add<sim::SimStation>(0x21);
    against.record.devices.push_back({RecordKind::Dimmer, 2, QStringLiteral("Stage")});
    // Index 2 is still the recorded relay device, because the dimmer was pushed after it.
    against.record.devices.erase(against.record.devices.begin() + 2);  // the relay device
    // The record is kept sorted by key after the edits.
    std::sort(against.record.devices.begin(), against.record.devices.end(),
              [](const RecordDevice& a, const RecordDevice& b) { return a.key() < b.key(); });
    against.differences = CompareWithRecord(against.record, answering());
    info.against = against;
    html = HealthReportHtml(info, devices, health);
    EXPECT_FALSE(html.contains("class=\"record ok\""));
    const auto top = html.indexOf("<p class=\"record differs\">3 differences from the installation record");
    ASSERT_GT(top, 0);
    EXPECT_LT(top, html.indexOf("<h2>"));
    const auto section = html.indexOf("<h2>Against the installation record</h2>");
    const auto diffs = html.indexOf("<h3>Differences</h3>", section);
    const auto missing = html.indexOf("<tr class=\"missing\"><td>missing</td><td>Station</td><td>04</td>"
                                      "<td>Hall &amp; stairs</td><td>nothing</td></tr>", diffs);
    const auto wrong = html.indexOf("<tr class=\"wrong\"><td>wrong kind</td><td>Dimmer</td><td>02</td>"
                                    "<td>Stage</td><td>Relay device</td></tr>", diffs);
    // Addresses print as two hex digits, so 0x21 becomes "21" and the unrecorded device has an
    // empty label.
    const auto unexpected = html.indexOf("<tr class=\"unexpected\"><td>unexpected</td><td>Station</td><td>21</td>"
                                         "<td></td><td>Station</td></tr>", diffs);
    const auto recorded = html.indexOf("<h3>Recorded devices</h3>", section);
    // The comparison section sits after the worst-device list and before the per-bus sections.
    EXPECT_GT(section, html.indexOf("<h2>Worst devices</h2>"));
    EXPECT_LT(section, html.indexOf("<h2>Blue Channel (Pallix Devices)</h2>"));
    EXPECT_GT(missing, diffs);
    EXPECT_GT(wrong, missing);
    EXPECT_GT(unexpected, wrong);
    EXPECT_GT(recorded, unexpected);
    // Every recorded address with its label, in discovery order.
    const auto entrance = html.indexOf("<tr class=\"ok\"><td>Station</td><td>01</td><td>Entrance</td>"
                                       "<td>answers</td></tr>", recorded);
    const auto hallRow = html.indexOf("<tr class=\"missing\"><td>Station</td><td>04</td><td>Hall &amp; stairs</td>"
                                      "<td>missing</td></tr>", recorded);
    const auto stage = html.indexOf("<tr class=\"wrong\"><td>Dimmer</td><td>02</td><td>Stage</td>"
                                    "<td>relay device answers instead</td></tr>", recorded);
    EXPECT_GT(entrance, recorded);
    EXPECT_GT(hallRow, entrance);
    EXPECT_GT(stage, hallRow);

    // Without a record the report is as it was.
    info.against.reset();
    html = HealthReportHtml(info, devices, health);
    EXPECT_FALSE(html.contains("installation record"));
}

// The network scan holds its panels first; the page and the table still list
// the buses in one order, the device bus first.
TEST(HealthReport, BothFilesListTheBusesInTheSameOrder)
{
    // The panels come first in the scan set, yet both outputs put the device bus first; 0x0A
    // prints as "0A".
    const ScanSet devices {{DeviceKind::Panel, 5}, {DeviceKind::Panel, 6}, {DeviceKind::Station, 0x0A}};
    const DeviceHealth health;
    ReportInfo info {QStringLiteral("Network scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                     QDateTime(QDate(2026, 12, 13), QTime(10, 30)), 0};
    const QString html = HealthReportHtml(info, devices, health);
    EXPECT_LT(html.indexOf("<h2>Blue Channel (Pallix Devices)</h2>"), html.indexOf("<h2>Brown Channel (Panels)</h2>"));
    const QStringList csv = HealthReportCsv(devices, health, 0).split("\r\n", Qt::SkipEmptyParts);
    // Header plus one row for each of the three devices.
    ASSERT_EQ(csv.size(), 4);
    EXPECT_TRUE(csv[1].startsWith("Blue Channel (Pallix Devices),Station,0A,")) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].startsWith("Brown Channel (Panels),Panel,05,")) << csv[2].toStdString();
    EXPECT_TRUE(csv[3].startsWith("Brown Channel (Panels),Panel,06,")) << csv[3].toStdString();
}
