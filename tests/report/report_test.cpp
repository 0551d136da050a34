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
struct EnglishLocale {
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(QLocale::system()); }
};
} // namespace

TEST(DeviceHealth, CountsFailuresAndReplyTimes)
{
    EnglishLocale english;
    DeviceHealth h;
    const DeviceId st {DeviceClass::Station, 5};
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
    EXPECT_EQ(h.summary(st), "polls 4, failed 1 (25.00 %), reply 2.1 / 2.4 / 2.8 ms min / mean / max");
    // Kinds and addresses are kept apart.
    EXPECT_EQ(h.find({DeviceClass::Dimmer, 5}), nullptr);
    const DeviceId panel {DeviceClass::Panel, 0xFE};
    for (int i = 0; i < 1204; ++i)
        h.record(panel, false, 0);
    EXPECT_EQ(h.summary(panel), "polls 1,204, failed 1,204 (100.00 %), no reply");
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
    std::array<std::int16_t, 64> st {};
    std::array<std::int16_t, 16> dim {}, rly {};
    std::array<std::int16_t, 8> mtr {};
    const LocalFound found {st.data(), dim.data(), mtr.data(), rly.data()};
    LocalDiscover(rig.mod, found, {});
    st[1] = -1;  // added by hand although it did not answer
    mute.faults.mute = true;

    DeviceHealth health;
    LocalHooks hooks;
    hooks.done = [&](LocalKind kind, int slot, bool ok) {
        const DeviceClass cls = kind == LocalKind::Station ? DeviceClass::Station : DeviceClass::Dimmer;
        health.record({cls, slot + 1}, ok, rig.mod.LastReplyUs);
    };
    for (int cycle = 0; cycle < 8; ++cycle) {
        flaky.faults.badChecksum = cycle % 4 == 0;
        LocalCycle(rig.mod, found, hooks);
    }
    // Every reply takes the same time on the simulated bus.
    const HealthRecord* good = health.find({DeviceClass::Station, 1});
    ASSERT_NE(good, nullptr);
    EXPECT_GT(good->minUs, 2000);
    EXPECT_EQ(good->minUs, good->maxUs);
    EXPECT_EQ(health.find({DeviceClass::Station, 3})->failures, 2);

    const ScanSet devices {{DeviceClass::Station, 1}, {DeviceClass::Station, 2}, {DeviceClass::Station, 3},
                           {DeviceClass::Dimmer, 4}, {DeviceClass::Panel, 9}};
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
    EXPECT_TRUE(html.contains("<td>Panel</td><td>09</td><td colspan=\"5\"></td><td>not polled</td>"));

    const QStringList csv = HealthReportCsv(devices, health, 8).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 6);
    EXPECT_EQ(csv[0], "bus,device,address,polls,failed,failure_rate_percent,last_ms,min_ms,mean_ms,max_ms,status");
    const QString t = QString::number(good->minUs / 1000.0, 'f', 1);
    EXPECT_EQ(csv[1], QStringLiteral("Blue Channel (Pallix Devices),Station,01,8,0,0.00,%1,%1,%1,%1,ok").arg(t));
    EXPECT_EQ(csv[2], "Blue Channel (Pallix Devices),Station,02,8,8,100.00,,,,,never answered");
    EXPECT_EQ(csv[3], QStringLiteral("Blue Channel (Pallix Devices),Station,03,8,2,25.00,%1,%1,%1,%1,errors").arg(t));
    EXPECT_EQ(csv[5], "Brown Channel (Panels),Panel,09,0,0,,,,,,not polled");
}

TEST(HealthReport, WritesBothFilesOrSaysWhy)
{
    DeviceHealth health;
    health.record({DeviceClass::Panel, 1}, true, 5000);
    const ScanSet devices {{DeviceClass::Panel, 1}};
    const ReportInfo info {QStringLiteral("Network scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                           QDateTime::currentDateTime(), 1};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ReportFiles files = ReportFilesFor(dir.filePath("site report.html"));
    EXPECT_EQ(files.csv, dir.filePath("site report.csv"));
    EXPECT_TRUE(WriteHealthReport(systemFiles(), files, info, devices, health).ok());
    QFile csv(files.csv);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("Panel,01,1,0,0.00,5.0,5.0,5.0,5.0,ok"));
    const FileResult missing =
        WriteHealthReport(systemFiles(), ReportFilesFor(dir.filePath("missing/report.html")), info, devices, health);
    EXPECT_TRUE(missing.message().startsWith(QDir::toNativeSeparators(dir.filePath("missing/report.html")) +
                                             " could not be written: "))
        << missing.message().toStdString();

    // Written whole or not at all: room for the page but not the table leaves both as they were.
    test::MemoryFiles disk;
    disk.files["/r/site.html"] = "old page";
    const qint64 page = HealthReportHtml(info, devices, health).toUtf8().size();
    disk.capacity = 8 + page + 20;
    const FileResult full = WriteHealthReport(disk, ReportFilesFor("/r/site.html"), info, devices, health);
    EXPECT_EQ(full.path, "/r/site.csv");
    EXPECT_EQ(full.reason, "No space left on device");
    EXPECT_EQ(disk.files, (std::map<QString, QByteArray> {{"/r/site.html", "old page"}}));
    EXPECT_EQ(disk.used(), 8);
}

TEST(HealthReport, TakesTheNameBeforeWhateverExtensionWasTyped)
{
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
    const Case cases[] = {
        {{}, 1234, "No device answered: there was no device in the scan, so its 1,234 cycles polled nothing."},
        {{}, 1, "No device answered: there was no device in the scan, so its one cycle polled nothing."},
        {{}, 0, "No device answered: there was no device in the scan, and no cycle ran."},
        {{{DeviceClass::Panel, 1}}, 0, "No device in the scan has been polled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const ReportInfo info {QStringLiteral("Local scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                               QDateTime::currentDateTime(), c.cycles};
        const QString html = HealthReportHtml(info, c.devices, health);
        EXPECT_TRUE(html.contains(QStringLiteral("<p>%1</p>").arg(QString::fromLatin1(c.said))));
        EXPECT_FALSE(html.contains("answered every poll"));
        const QStringList csv = HealthReportCsv(c.devices, health, c.cycles).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(csv.size(), 2);
        if (c.devices.empty()) {
            QString said = QString::fromLatin1(c.said).replace("1,234", "1234");
            EXPECT_EQ(csv[1], ",,,,,,,,,,\"" + said + "\"");
        }
    }
    // Devices polled without a failure, and one added but not yet polled.
    health.record({DeviceClass::Panel, 1}, true, 5000);
    const ReportInfo info {QStringLiteral("Network scan"), QStringLiteral("sim"), QStringLiteral("1.0"),
                           QDateTime::currentDateTime(), 1};
    EXPECT_TRUE(HealthReportHtml(info, {{DeviceClass::Panel, 1}}, health)
                    .contains("<p>Every device in the scan answered every poll.</p>"));
    EXPECT_TRUE(HealthReportHtml(info, {{DeviceClass::Panel, 1}, {DeviceClass::Panel, 2}}, health)
                    .contains("<p>Every device polled answered every poll; one device in the scan was not polled.</p>"));
}

TEST(DeviceHealth, TotalPoolsEveryDevice)
{
    DeviceHealth h;
    EXPECT_EQ(h.total().polls, 0);
    h.record({DeviceClass::Station, 1}, true, 3000);
    h.record({DeviceClass::Station, 1}, true, 5000);
    h.record({DeviceClass::Panel, 1}, false, 25000);
    h.record({DeviceClass::Panel, 2}, true, 1000);
    h.record({DeviceClass::Dimmer, 9}, false, 25000);  // never answered: no part in the times
    const HealthRecord t = h.total();
    EXPECT_EQ(t.polls, 5);
    EXPECT_EQ(t.failures, 2);
    EXPECT_EQ(t.replies, 3);
    EXPECT_EQ(t.minUs, 1000);
    EXPECT_EQ(t.maxUs, 5000);
    EXPECT_DOUBLE_EQ(t.meanUs(), 3000.0);
}
