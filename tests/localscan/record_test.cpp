// The local scan window held against an installation record: saved from
// discovery, edited by hand, compared, and followed while the scan runs and
// devices go away and come back.
#include "frmQNDTLocalScan.h"
#include "memoryfiles.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "recordwindowtest.h"
#include "scanwindowtest.h"
#include "systemwords.h"
#include "widgets.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace qndt;
using test::toolTipOf;

QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

struct LocalScanRecord : test::ScanWindowTest<frmQNDTLocalScan> {
    QTemporaryDir dir;
    sim::SimStation* hall = nullptr;
    sim::SimDimmer* stage = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rig.inst.add<sim::SimStation>(0x01);
        hall = &rig.inst.add<sim::SimStation>(0x05);
        stage = &rig.inst.add<sim::SimDimmer>(0x02);
        rig.inst.add<sim::SimRelayDevice>(0x03);
        w = std::make_unique<frmQNDTLocalScan>(
            rig.mod, dialogs, nullptr,
            ScanReporting {[] { return QStringLiteral("COM7"); }, QStringLiteral("Tool 1.0")});
        show();
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // The same file as messages name it.
    QString shown(const char* name) const { return test::shownPath(path(name)); }
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < w->Record->lstRecordDiff->count(); ++i)
            items << w->Record->lstRecordDiff->item(i)->text();
        return items;
    }
    QString line() const { return w->Record->lblRecordDiff->text(); }
    // Every difference the window holds, as the line's tooltip lists them.
    QStringList held() const
    {
        QStringList out;
        for (const RecordDifference& d : w->Record->watch().differences())
            out << DifferenceText(d);
        return out;
    }
    void compareWith(const QString& file)
    {
        files.answers << file;
        w->Record->cmdCompareWith->click();
    }
};

} // namespace

TEST_F(LocalScanRecord, SavedComparedAndFollowedWhileDevicesGoAndComeBack)
{
    InstallationRecordView& r = *w->Record;
    EXPECT_TRUE(r.cmdSaveInstallation->isEnabled());
    EXPECT_TRUE(r.cmdCompareWith->isEnabled());
    EXPECT_EQ(r.cmdSaveInstallation->text(), "Save Installation\u2026");
    EXPECT_EQ(r.cmdCompareWith->text(), "Compare With\u2026");
    EXPECT_TRUE(r.lblRecordDiff->isHidden());  // nothing shows until a record is chosen
    EXPECT_TRUE(r.lstRecordDiff->isHidden());
    EXPECT_EQ(r.toolTipAt({RecordKind::Station, 5}), "");

    // Saved from what discovery found.
    files.answers << path("site");
    r.cmdSaveInstallation->click();
    ASSERT_EQ(files.captions, QStringList {"Save Installation"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Information);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Installation record of 4 devices saved as " + shown("site.qndt.json")));
    QByteArray text = test::readFile(path("site.qndt.json"));
    EXPECT_TRUE(text.contains("\"port\": \"COM7\""));
    EXPECT_TRUE(text.contains("\"tool\": \"Tool 1.0\""));
    EXPECT_TRUE(text.contains("{\"address\": \"02\", \"kind\": \"dimmer\", \"label\": \"\"}"));

    // Edited by hand: labels, and a station on the drawings that is not wired.
    text.replace("{\"address\": \"05\", \"kind\": \"station\", \"label\": \"\"}",
                 "{\"address\": \"05\", \"kind\": \"station\", \"label\": \"Hall\"},\n"
                 "    {\"address\": \"04\", \"kind\": \"station\", \"label\": \"Stairs\"}");
    text.replace("{\"address\": \"02\", \"kind\": \"dimmer\", \"label\": \"\"}",
                 "{\"address\": \"02\", \"kind\": \"dimmer\", \"label\": \"Stage\"}");
    test::writeFile(path("edited.qndt.json"), text);
    compareWith(path("edited.qndt.json"));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(r.lblRecordDiff->isVisible());
    EXPECT_EQ(line(), "Against edited.qndt.json: 1 difference: Station 04 missing (Stairs)");
    EXPECT_EQ(listed(), QStringList {"Station 04 missing (Stairs)"});
    EXPECT_TRUE(r.lstRecordDiff->isVisible());
    EXPECT_EQ(toolTipOf(w->lblPXNode[3]), "Station 04 missing (Stairs)");
    EXPECT_EQ(toolTipOf(w->lblPXNode[4]), "Recorded: Station 05, Hall");
    EXPECT_EQ(r.toolTipAt({RecordKind::Station, 6}), "");
    // The specified captions and colours stay as they are.
    EXPECT_EQ(w->lblPXNode[3]->text(), "04");
    EXPECT_EQ(w->lblPXNode[3]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPXNode[4]->backColor(), colours::White);

    // Running: the buttons rest, the whole list gives way to the status
    // frames, the line along the foot follows every cycle.
    w->cmdStop->click();
    EXPECT_FALSE(r.cmdSaveInstallation->isEnabled());
    EXPECT_FALSE(r.cmdCompareWith->isEnabled());
    EXPECT_TRUE(r.lstRecordDiff->isHidden());
    EXPECT_TRUE(r.lblRecordDiff->isVisible());
    tick();
    EXPECT_EQ(line(), "Against edited.qndt.json: 1 difference: Station 04 missing (Stairs)");
    hall->faults.mute = true;     // stops answering
    stage->faults.absent = true;  // unplugged
    tick();
    const QStringList three {"Station 04 missing (Stairs)", "Station 05 missing (Hall)", "Dimmer 02 missing (Stage)"};
    EXPECT_EQ(held(), three);
    // As many whole entries as the line holds; the line's tooltip has them all.
    EXPECT_TRUE(line().startsWith("Against edited.qndt.json: 3 differences: Station 04 missing (Stairs); "))
        << line().toStdString();
    EXPECT_EQ(toolTipOf(r.lblRecordDiff), "Against edited.qndt.json:\n" + three.join('\n'));
    EXPECT_EQ(toolTipOf(w->lblPXNode[4]), "Station 05 missing (Hall)");
    EXPECT_EQ(toolTipOf(w->lblDimNode[1]), "Dimmer 02 missing (Stage)");
    EXPECT_EQ(w->lblPXComError[4]->backColor(), colours::Red);
    hall->faults.mute = false;  // answers again
    tick();
    EXPECT_EQ(held(), QStringList({"Station 04 missing (Stairs)", "Dimmer 02 missing (Stage)"}));
    EXPECT_TRUE(line().startsWith("Against edited.qndt.json: 2 differences: ")) << line().toStdString();
    EXPECT_EQ(toolTipOf(w->lblPXNode[4]), "Recorded: Station 05, Hall");
    stage->faults.absent = false;  // plugged in again
    tick();
    EXPECT_EQ(line(), "Against edited.qndt.json: 1 difference: Station 04 missing (Stairs)");

    // Stopped: everything again, and the report holds the scan against the record.
    w->cmdStop->click();
    EXPECT_TRUE(r.cmdSaveInstallation->isEnabled());
    EXPECT_TRUE(r.lstRecordDiff->isVisible());
    files.answers << path("report.html");
    w->cmdSaveReport->click();
    const QByteArray html = test::readFile(path("report.html"));
    EXPECT_TRUE(html.contains("<p class=\"record differs\">1 difference from the installation record "
                              "edited.qndt.json;"));
    EXPECT_TRUE(html.contains("<td>missing</td><td>Station</td><td>04</td><td>Stairs</td>"));
    EXPECT_TRUE(html.contains("<td>Dimmer</td><td>02</td><td>Stage</td><td>answers</td>"));

    // Left out of the scan by hand, a recorded station is no longer heard.
    QTest::mouseClick(w->lblPXNode[0], Qt::LeftButton);
    EXPECT_EQ(listed(), QStringList({"Station 01 missing", "Station 04 missing (Stairs)"}));
    QTest::mouseClick(w->lblPXNode[0], Qt::LeftButton);
    EXPECT_EQ(listed(), QStringList {"Station 04 missing (Stairs)"});

    // A new record keeps the labels of the devices that answer.
    files.answers << path("again.qndt.json");
    r.cmdSaveInstallation->click();
    EXPECT_TRUE(test::readFile(path("again.qndt.json")).contains("{\"address\": \"05\", \"kind\": \"station\", "
                                                                 "\"label\": \"Hall\"}"));
}

TEST_F(LocalScanRecord, AFileThatCannotBeUsedChangesNothing)
{
    test::writeFile(path("good.qndt.json"),
                    "{\"bus\": \"local\", \"devices\": [{\"address\": \"09\", \"kind\": \"station\", "
                    "\"label\": \"Bar\"}]}");
    compareWith(path("good.qndt.json"));
    const QStringList before = {line(), w->Record->toolTipAt({RecordKind::Station, 9})};
    EXPECT_EQ(before[1], "Station 09 missing (Bar)");

    test::writeFile(path("cut.qndt.json"), "{\"bus\": \"local\", \"devices\": [\n  {\"address\": \"05\", \"ki");
    test::writeFile(path("net.qndt.json"), "{\"bus\": \"network\", \"devices\": []}");
    const struct Case {
        QString file;
        QString message;
    } cases[] = {
        {path("cut.qndt.json"),
         shown("cut.qndt.json") + ", line 2: the file ends before the record does (unterminated string); is it "
                                 "cut short?\r\nCorrect the file and choose it again."},
        {path("net.qndt.json"), "This record is of the network scan; it can be compared only with a network scan."},
        {path("absent.qndt.json"), shown("absent.qndt.json") + " could not be read: " +
                                       test::reasonItCannotOpen(path("absent.qndt.json")) +
                                       "\r\nCorrect the file and choose it again."},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        compareWith(c.file);
        ASSERT_EQ(boxes.shown.size(), 1u) << c.file.toStdString();
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(boxes.shown[0].title, "Compare With");
        EXPECT_EQ(boxes.shown[0].text, c.message);
        // The record held before is still the one held against.
        EXPECT_EQ(QStringList({line(), w->Record->toolTipAt({RecordKind::Station, 9})}), before);
    }
#ifndef _WIN32
    // A pipe would freeze the window for ever and a device would fill the
    // memory: neither is read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.qndt.json")).constData(), 0600), 0);
    for (const auto& [file, what] : {std::pair {path("pipe.qndt.json"), "a pipe"}, {QString("/dev/zero"), "a device"}}) {
        boxes.shown.clear();
        compareWith(file);
        ASSERT_EQ(boxes.shown.size(), 1u) << file.toStdString();
        EXPECT_EQ(boxes.shown[0].text, test::shownPath(file) + " could not be read: it is " + what +
                                           ", not a regular file; a record is a file saved by the tool or an "
                                           "editor\r\nCorrect the file and choose it again.");
        EXPECT_EQ(QStringList({line(), w->Record->toolTipAt({RecordKind::Station, 9})}), before);
    }
#endif
    // Cancelled: nothing asked, nothing changed.
    boxes.shown.clear();
    compareWith(QString());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(line(), before[0]);
}

TEST_F(LocalScanRecord, NothingAnsweringWritesNoRecord)
{
    for (const auto& d : rig.inst.devices())
        d->faults.absent = true;
    w->cmdFindLocal->click();
    w->Record->cmdSaveInstallation->click();
    EXPECT_TRUE(files.captions.isEmpty());  // no file asked for
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "No device in the scan answers, so there is nothing to record.");
}

// Stations answering after their windows are heard at the next address's
// turn during discovery; the grid shows what discovery heard, as always, but
// neither the record nor the report lists a device that does not answer in
// its window when asked again on a quiet line.
TEST_F(LocalScanRecord, LateRepliesAreNeitherRecordedNorReportedAsDevices)
{
    for (const auto& d : rig.inst.devices())
        if (auto* st = dynamic_cast<sim::SimStation*>(d.get()))
            st->faults.late = true;
    w->cmdFindLocal->click();
    ASSERT_EQ(w->PXFound[1], -1);  // 01's late reply, heard at 02's turn

    const std::size_t before = rig.link.writeLog.size();
    files.answers << path("site");
    w->Record->cmdSaveInstallation->click();
    EXPECT_GT(rig.link.writeLog.size(), before);  // asked again once the file was chosen
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Installation record of 2 devices saved as")) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains("Not recorded, answered late or at another address's turn: Station 02"))
        << boxes.shown[0].text.toStdString();
    const QByteArray text = test::readFile(path("site.qndt.json"));
    EXPECT_FALSE(text.contains("\"station\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"kind\": \"dimmer\""));

    files.answers << path("report");
    w->cmdSaveReport->click();
    const QString html = QString::fromUtf8(test::readFile(path("report.html")));
    EXPECT_TRUE(html.contains("Not listed, answered late or at another address's turn when asked again: Station 02"))
        << html.toStdString();
    const QString csv = QString::fromUtf8(test::readFile(path("report.csv")));
    EXPECT_FALSE(csv.contains(",Station,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",Dimmer,02,"));
}

TEST_F(LocalScanRecord, SavingAsksBeforeReplacingAndWritesWholeOrNothing)
{
    test::MemoryFiles disk;
    w = std::make_unique<frmQNDTLocalScan>(rig.mod, dialogs, nullptr,
                                           ScanReporting {[] { return QStringLiteral("COM7"); },
                                                          QStringLiteral("Tool 1.0"), &disk});
    show();
    const QString site = QStringLiteral("/site/hall.qndt.json");
    disk.files[site] = "kept";

    // Not replaced unless the technician says so.
    boxes.answer = MessageBoxes::Answer::No;
    files.answers << site;
    w->Record->cmdSaveInstallation->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(boxes.shown[0].text, test::shownPath(site) + " already exists.\r\nReplace it?");
    EXPECT_EQ(disk.files[site], "kept");

    // A disk that fills up part way leaves the old record as it was.
    boxes.shown.clear();
    boxes.answer = MessageBoxes::Answer::Yes;
    disk.capacity = disk.used() + 100;
    files.answers << site;
    w->Record->cmdSaveInstallation->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[1].text, test::shownPath(site) + " could not be written: No space left on device\r\n"
                                                           "Nothing was replaced; choose another place and save again.");
    EXPECT_EQ(disk.files[site], "kept");

    disk.capacity = std::numeric_limits<qint64>::max();
    boxes.shown.clear();
    files.answers << site;
    w->Record->cmdSaveInstallation->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Information);
    const RecordRead read = ReadInstallationRecord(disk.files[site]);
    ASSERT_TRUE(read.record) << read.error.toStdString();
    EXPECT_EQ(read.record->devices.size(), 4u);
    EXPECT_EQ(read.record->port, "COM7");
}
