#include "dialogs.h"
#include "hexcodec.h"
#include "memoryfiles.h"
#include "monitorwindows.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "rxcapture.h"
#include "simrig.h"
#include "systemwords.h"
#include "traffic.h"
#include "trafficview.h"
#include "widgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// A monitor on the simulated installation, its receive events timed as the
// main window times them. Station 05 answers well, station 06 with a bad
// checksum; another master polls both every 20 ms on the device bus.
struct Details : ::testing::Test {
    test::SimRig rig;
    RxCapture rx;
    test::RecordingBoxes boxes;
    test::RecordingDialogs fileDialogs;
    Dialogs dialogs {boxes, fileDialogs};
    QTemporaryDir dir;

    Details()
    {
        rx.wallAnchorMs = QDateTime(QDate(2026, 12, 13), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        rig.link.setReadLength(1);
        rig.link.setReceiveThreshold(1);
        rig.link.setReceiveHandler([this] {
            const QByteArray text = rig.link.read();
            rx.take(text, rig.nowMs(), rig.link.dtr() ? BusChannel::Brown : BusChannel::Blue);
        });
        rig.inst.add<sim::SimStation>(0x05).data2 = 0x21;
        rig.inst.add<sim::SimStation>(0x06).faults.badChecksum = true;
        rig.inst.addMaster(BusChannel::Blue, 10, {DeviceRequest('2', 5, '7', "FF"), DeviceRequest('2', 6, '7', "FF")});
    }
    static const std::vector<TrafficRow>& rows(const MonitorWindow& w) { return w.grdFrames->rows(); }
    static int rowCount(const MonitorWindow& w) { return int(rows(w).size()); }
    static QString cell(const MonitorWindow& w, int row, TrafficColumn c)
    {
        return cellText(rows(w).at(std::size_t(row)), c);
    }
    static QStringList meanings(const MonitorWindow& w)
    {
        QStringList out;
        for (int r = 0; r < rowCount(w); ++r)
            out << cell(w, r, TrafficColumn::Meaning);
        return out;
    }
    // Logs and saves while traffic() lets the bus talk; the saved file and
    // the day's log, in that order.
    QStringList logAndSave(MonitorWindow& w, const std::function<void()>& traffic)
    {
        const QStringList files {dir.filePath("saved.csv"), dir.filePath("night-2026-12-13.csv")};
        fileDialogs.answers << dir.filePath("night.csv") << files[0];
        w.chkLog->click();
        traffic();
        w.cmdSave->click();
        w.chkLog->click();
        return files;
    }
    static QStringList lines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(Details, AdditionsLeaveTheDefaultViewAndTheFixedControlsAlone)
{
    frmQNDTLocalMonitor local(rig.mod, rx, dialogs);
    frmQNDTNetworkMonitor network(rig.mod, rx, dialogs);
    for (MonitorWindow* w : {static_cast<MonitorWindow*>(&local), static_cast<MonitorWindow*>(&network)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->chkDetails->isChecked());
        EXPECT_FALSE(w->chkLog->isChecked());
        EXPECT_FALSE(w->grdFrames->isVisibleTo(w));
        EXPECT_TRUE(w->lblData->isVisibleTo(w));
        EXPECT_EQ(w->chkDetails->text(), "Details");
        EXPECT_EQ(w->cmdSave->text(), QString::fromUtf8("Save\u2026"));
        EXPECT_EQ(w->chkLog->text(), QString::fromUtf8("Log to file\u2026"));
        EXPECT_EQ(w->grdFrames->geometry(), w->lblData->geometry());

        QList<QWidget*> fixed {w->cmdStop, w->cmdStart, w->lblData};
        if (w == &network)
            fixed << network.optChan[0] << network.optChan[1];
        const QList<QWidget*> added {w->chkDetails, w->lblNodes, w->txtNodes, w->cmdSave, w->chkLog, w->lblLog};
        for (QWidget* a : added) {
            EXPECT_TRUE(w->rect().contains(a->geometry())) << a->objectName().toStdString();
            for (QWidget* s : fixed)
                EXPECT_FALSE(a->geometry().intersects(s->geometry()))
                    << a->objectName().toStdString() << " over " << s->objectName().toStdString();
            for (QWidget* b : added)
                EXPECT_TRUE(a == b || !a->geometry().intersects(b->geometry())) << a->objectName().toStdString();
        }
    }
}

TEST_F(Details, TableShowsTheSameFramesTimedAndDecodedNewestFirst)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.link.runForMs(300);
    w.Timer1_Timer();
    const QString listed = w.lblData->text();
    w.chkDetails->click();
    EXPECT_TRUE(w.grdFrames->isVisibleTo(&w));
    EXPECT_FALSE(w.lblData->isVisibleTo(&w));
    EXPECT_EQ(w.lblData->text(), listed);  // the list itself is untouched

    // The ring's 50 frames, newest first; each list line is one of them.
    const auto& rows = Details::rows(w);
    ASSERT_EQ(rows.size(), 50u);
    const QString header = w.grdFrames->headerText();
    qsizetype at = 0;
    for (const QString& h : trafficHeaders()) {
        at = header.indexOf(h, at);
        EXPECT_GE(at, 0) << h.toStdString();
    }
    EXPECT_EQ(rows[0].record.text, rx.RxRing[std::size_t(rx.RxIndex)]);
    const QStringList listLines = listed.split("\r\n");
    int bad = 0;
    for (int r = 0; r < 50; ++r) {
        SCOPED_TRACE(r);
        const RxRecord& rec = rows[std::size_t(r)].record;
        if (r + 1 < 50) {
            EXPECT_EQ(rec.meta.seq, rows[std::size_t(r) + 1].record.meta.seq + 1);
        }
        EXPECT_TRUE(listLines.contains(QString::fromLatin1(rec.text)));
        EXPECT_EQ(cell(w, r, TrafficColumn::Time), timeOfDayText(rx.wallAnchorMs + rec.meta.startMs));
        EXPECT_EQ(cell(w, r, TrafficColumn::Gap), QString::number(rec.meta.gapMs));
        EXPECT_EQ(cell(w, r, TrafficColumn::Bus), "Blue");
        EXPECT_EQ(cell(w, r, TrafficColumn::Frame), QString::fromLatin1(rec.text));
        const QString meaning = cell(w, r, TrafficColumn::Meaning);
        const bool fails = cell(w, r, TrafficColumn::Check) == "bad";
        bad += fails;
        // Each reply read against the poll before it (the oldest has none left).
        if (r < 49) {
            EXPECT_TRUE(QStringList({"Station 05 status, pilots FF", "Station 06 status, pilots FF",
                                     "Station 05 reply, inputs 21, level 00", "Station 06 reply, inputs 00, level 00"})
                            .contains(meaning))
                << meaning.toStdString();
            EXPECT_EQ(fails, meaning.startsWith("Station 06 reply"));
        }
        // The line drawn holds every cell, in red when the check fails.
        const QString drawn = w.grdFrames->lineText(r);
        EXPECT_TRUE(drawn.startsWith(cell(w, r, TrafficColumn::Time) + "  ")) << drawn.toStdString();
        for (TrafficColumn c : {TrafficColumn::Bus, TrafficColumn::Frame, TrafficColumn::Meaning, TrafficColumn::Check})
            EXPECT_TRUE(drawn.contains(cell(w, r, c))) << drawn.toStdString();
        EXPECT_EQ(w.grdFrames->lineColour(r), fails ? colours::Red : colours::Black);
    }
    EXPECT_GE(bad, 12);
    // Back to the list as it was.
    w.chkDetails->click();
    EXPECT_FALSE(w.grdFrames->isVisibleTo(&w));
    EXPECT_TRUE(w.lblData->isVisibleTo(&w));
}

TEST_F(Details, NodeFilterKeepsRequestsWithTheirReplies)
{
    rig.inst.add<sim::SimRelayDevice>(0x05).state = 0x03;
    rig.inst.masters()[0]->frames.push_back(DeviceRequest('9', 5, '5', "00"));
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    w.chkDetails->click();
    rig.link.runForMs(150);
    w.Timer1_Timer();
    const int all = rowCount(w);

    QTest::keyClicks(w.txtNodes, "05");
    const QStringList m = meanings(w);
    ASSERT_GT(m.size(), 10);
    for (int r = 0; r < m.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(m[r].startsWith("Station 05") || m[r].startsWith("Relay device 05")) << m[r].toStdString();
        // Every reply stands right above its request.
        if (m[r].contains("reply") && r + 1 < m.size()) {
            EXPECT_EQ(m[r + 1], m[r].startsWith("Station") ? "Station 05 status, pilots FF" : "Relay device 05 command 00");
        }
    }
    EXPECT_FALSE(m.filter("Relay device 05 reply, relays 1 2 on").isEmpty());
    EXPECT_FALSE(m.filter("Station 05 reply, inputs 21, level 00").isEmpty());

    // Every frame with an address, when all addresses heard are listed.
    w.txtNodes->setText("06, 05");
    int addressed = 0;
    for (const TrafficRow& row : trafficRows(ringRecords(rx), rx.wallAnchorMs, NodeFilter {}))
        addressed += row.decoded.node.has_value();
    EXPECT_EQ(rowCount(w), addressed);
    EXPECT_GE(addressed, all - 1);
    // Text that is no address list shows everything and turns red.
    w.txtNodes->setText("5x");
    EXPECT_EQ(rowCount(w), all);
    EXPECT_EQ(w.txtNodes->palette().color(QPalette::Text), colours::Red);
    w.txtNodes->setText("06");
    EXPECT_NE(w.txtNodes->palette().color(QPalette::Text), colours::Red);
    for (const QString& s : meanings(w))
        EXPECT_TRUE(s.startsWith("Station 06")) << s.toStdString();
}

TEST_F(Details, StopFreezesTheTableAsItFreezesTheList)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.link.runForMs(50);
    w.Timer1_Timer();
    w.cmdStop->click();
    const auto newest = rx.RxMetaRing[std::size_t(rx.RxIndex)].seq;
    rig.link.runForMs(50);
    w.chkDetails->click();
    EXPECT_EQ(rows(w).front().record.meta.seq, newest);
    w.cmdStart->click();
    w.Timer1_Timer();
    EXPECT_EQ(rows(w).front().record.meta.seq, rx.RxMetaRing[std::size_t(rx.RxIndex)].seq);
    EXPECT_GT(rows(w).front().record.meta.seq, newest);
}

// After Stop the list stands still, and Save… and a log started then keep to
// it: nothing heard after Stop is saved, and the log waits for Start.
TEST_F(Details, AfterStopSaveAndANewLogHoldWhatTheListShows)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.link.runForMs(200);
    w.Timer1_Timer();
    std::uint64_t shownNewest = 0;
    for (const RxMeta& m : rx.RxMetaRing)
        shownNewest = std::max(shownNewest, m.seq);
    w.cmdStop->click();
    rig.link.runForMs(200);  // heard after Stop
    ASSERT_GT(rx.history().back().meta.seq, shownNewest);

    const QString path = dir.filePath("stopped.csv");
    fileDialogs.answers << path;
    w.cmdSave->click();
    std::size_t upToStop = 0;
    for (const RxRecord& r : rx.history())
        upToStop += r.meta.seq <= shownNewest;
    EXPECT_EQ(std::size_t(lines(path).size()), upToStop + 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("%1 frames saved as ").arg(upToStop)));

    const QString today = dir.filePath("stopped-log-2026-12-13.csv");
    fileDialogs.answers << dir.filePath("stopped-log.csv");
    w.chkLog->click();
    EXPECT_EQ(w.lblLog->text(), "Waits for Start: stopped-log-2026-12-13.csv");
    rig.link.runForMs(200);
    EXPECT_EQ(lines(today).size(), 1);  // the header alone
    w.cmdStart->click();
    EXPECT_EQ(w.lblLog->text(), "stopped-log-2026-12-13.csv");
    rig.link.runForMs(100);
    EXPECT_GT(lines(today).size(), 10);
}

// The node filter works on the Details table only: its box takes input only
// while the table is on view, and says so.
TEST_F(Details, TheNodeFilterIsForTheTableOnly)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    EXPECT_FALSE(w.txtNodes->isEnabled());
    EXPECT_FALSE(w.lblNodes->isEnabled());
    EXPECT_TRUE(w.txtNodes->toolTip().contains("Details table")) << w.txtNodes->toolTip().toStdString();
    w.chkDetails->click();
    EXPECT_TRUE(w.txtNodes->isEnabled());
    EXPECT_TRUE(w.lblNodes->isEnabled());
    w.chkDetails->click();
    EXPECT_FALSE(w.txtNodes->isEnabled());
}

TEST_F(Details, SaveWritesEverythingSinceTheMonitorOpenedOrSaysWhyNot)
{
    rig.link.runForMs(100);  // heard before the monitor opened: not saved
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.link.runForMs(1000);  // far more frames than the ring holds
    const std::size_t heard = rx.history().size();
    ASSERT_GT(heard, 150u);

    // Cancelled: nothing written, nothing said.
    w.cmdSave->click();
    EXPECT_TRUE(boxes.shown.empty());

    // A folder that is not there: the reason, and the capture kept.
    const QString missing = dir.filePath("missing/traffic.csv");
    fileDialogs.answers << missing;
    w.cmdSave->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    EXPECT_TRUE(boxes.shown[0].text.contains(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(boxes.shown[0].text.contains(test::reasonItCannotOpen(missing, QIODevice::WriteOnly)))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(rx.history().size(), heard);

    const QString path = dir.filePath("traffic.csv");
    fileDialogs.answers << path;
    w.cmdSave->click();
    // Saved: said, with how many frames and where, as the report says.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.shown[1].title, "Save Traffic");
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("%1 frames saved as %2.").arg(heard).arg(QDir::toNativeSeparators(path)));
    boxes.shown.pop_back();
    const QStringList l = lines(path);
    ASSERT_EQ(std::size_t(l.size()), heard + 1);
    EXPECT_EQ(l[0], QString::fromLatin1(csvHeader().trimmed()));
    // From the first frame begun after opening (at 100 ms), times in UTC.
    EXPECT_TRUE(l[1].startsWith("2026-12-13T08:00:00.10")) << l[1].toStdString();
    EXPECT_EQ(rx.history().front().meta.startMs, 100);
    EXPECT_TRUE(l.last().startsWith("2026-12-13T08:00:01.0")) << l.last().toStdString();
    for (int i = 1; i + 1 < l.size(); ++i) {
        if (l[i].contains("Station 06 status")) {
            EXPECT_TRUE(l[i + 1].contains("Station 06 reply") && l[i + 1].endsWith(",bad")) << l[i + 1].toStdString();
        }
    }
    EXPECT_GE(l.filter("Station 05 reply, inputs 21, level 00\",ok").size(), 40);
    EXPECT_EQ(fileDialogs.captions, QStringList({"Save Traffic", "Save Traffic", "Save Traffic"}));

    // Saving over it asks first; No leaves it as it was.
    boxes.answer = MessageBoxes::Answer::No;
    fileDialogs.answers << path;
    w.cmdSave->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].buttons, MessageBoxes::Buttons::YesNo);
    EXPECT_EQ(boxes.shown[1].text, QDir::toNativeSeparators(path) + " already exists.\r\nReplace it?");
    EXPECT_EQ(lines(path), l);
    // A device is no file to save to: refused, saying why, without asking.
    if (QFileInfo("/dev/null").exists()) {
        fileDialogs.answers << "/dev/null";
        w.cmdSave->click();
        ASSERT_EQ(boxes.shown.size(), 3u);
        EXPECT_EQ(boxes.shown[2].icon, MessageBoxes::Icon::Critical);
        EXPECT_TRUE(boxes.shown[2].text.startsWith("/dev/null could not be written: it is not a regular file"))
            << boxes.shown[2].text.toStdString();
        EXPECT_FALSE(QFileInfo("/dev/null").isFile());
    }
}

TEST_F(Details, LogAppendsEveryFrameUntilUncheckedOrClosed)
{
    const QString base = dir.filePath("night.csv");
    const QString today = dir.filePath("night-2026-12-13.csv");
    std::uint64_t firstLogged = 0;
    {
        frmQNDTNetworkMonitor w(rig.mod, rx, dialogs);
        // Cancelled: no log.
        w.chkLog->click();
        EXPECT_FALSE(w.chkLog->isChecked());
        EXPECT_FALSE(QFile::exists(today));

        fileDialogs.answers << base;
        w.chkLog->click();
        EXPECT_TRUE(w.chkLog->isChecked());
        EXPECT_EQ(w.lblLog->text(), "night-2026-12-13.csv");
        // Nothing heard yet: entry 1 will be the empty text before the first
        // "[", no frame and no row.
        ASSERT_EQ(rx.RxMetaRing[std::size_t(rx.RxIndex)].seq, 0u);
        firstLogged = 2;
        w.cmdStop->click();  // the list frozen, the log goes on
        rig.link.runForMs(100);
        const std::uint64_t last = rx.RxMetaRing[std::size_t(rx.RxIndex)].seq;
        EXPECT_EQ(std::uint64_t(lines(today).size()), 1 + last - firstLogged + 1);

        w.chkLog->click();
        EXPECT_TRUE(w.lblLog->text().isEmpty());
        const auto logged = lines(today).size();
        rig.link.runForMs(50);
        EXPECT_EQ(lines(today).size(), logged);

        fileDialogs.answers << base;
        w.chkLog->click();
        w.cmdStart->click();  // a log begun while stopped runs from Start
        rig.link.runForMs(50);
        EXPECT_GT(lines(today).size(), logged);
    }
    // Closing the monitor ends the log.
    const auto atClose = lines(today).size();
    rig.link.runForMs(50);
    EXPECT_EQ(lines(today).size(), atClose);
    EXPECT_EQ(lines(today).filter("Time (UTC)").size(), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Details, AFullDiskStopsTheLogWithAMessageNeverTheMonitor)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    test::MemoryFiles disk;
    disk.capacity = 2000;
    w.disk = &disk;
    fileDialogs.answers << "/logs/night.csv";
    w.chkLog->click();
    rig.link.runForMs(300);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    EXPECT_EQ(boxes.shown[0].title, "Log To File");
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QDir::toNativeSeparators("/logs/night-2026-12-13.csv") +
                                               " could not be written: No space left on device"))
        << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(w.chkLog->isChecked());
    EXPECT_EQ(w.lblLog->text(), "Log stopped");
    // Whole rows only: the one that met the full disk was taken back out.
    const QByteArray logged = disk.files["/logs/night-2026-12-13.csv"];
    EXPECT_GT(logged.size(), 1900);
    EXPECT_TRUE(logged.endsWith("\r\n"));
    for (const QByteArray& line : logged.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("Time (UTC),") || line.startsWith("2026-12-13T08:00:00.")) << line.data();

    // The monitor goes on.
    EXPECT_TRUE(w.Timer1->isActive());
    const auto seq = rx.RxMetaRing[std::size_t(rx.RxIndex)].seq;
    rig.link.runForMs(100);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(rx.RxMetaRing[std::size_t(rx.RxIndex)].seq, seq);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(Details, ALongRunWithoutFrameStartsStaysBounded)
{
    rig.inst.masters().clear();
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.inst.transmit(BusChannel::Blue, "[" + QByteArray(20000, 'N') + "[", rig.clock.nowUs(), true);
    rig.link.runForMs(6000);
    w.Timer1_Timer();
    EXPECT_EQ(w.lblData->text().split("\r\n")[0].size(), RxCapture::MaxFrameChars);
    w.chkDetails->click();
    EXPECT_EQ(cell(w, 0, TrafficColumn::Meaning), "cut (19600 more characters dropped)");
}

// A monitor opened after another lists the frames the other heard (the ring
// is kept), but saves and logs only what it heard itself.
TEST_F(Details, SaveAndLogHoldOnlyFramesBegunSinceThisMonitorOpened)
{
    rig.inst.addMaster(BusChannel::Brown, 200, {"[CA02A]A"});
    {
        frmQNDTNetworkMonitor network(rig.mod, rx, dialogs);
        network.optChan[1]->click();
        rig.link.runForMs(1003);  // a panel frame still open at the close
        ASSERT_EQ(rx.RxFrame, "[CA02A]A");
    }
    rig.link.close();  // as the main window does, until the next tool opens
    rig.clock.advanceMs(194000);
    rig.link.open();
    rig.link.setReadLength(1);
    rig.link.setReceiveThreshold(1);
    const std::int64_t openedMs = rig.nowMs();
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    const QStringList files = logAndSave(w, [this] { rig.link.runForMs(100); });

    // The table still shows what the network monitor heard.
    w.Timer1_Timer();
    w.chkDetails->click();
    QStringList buses;
    for (int r = 0; r < rowCount(w); ++r)
        buses << cell(w, r, TrafficColumn::Bus);
    EXPECT_GE(buses.count("Brown"), 4);
    EXPECT_GE(buses.count("Blue"), 15);

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QStringList l = lines(file);
        ASSERT_GE(l.size(), 16);
        EXPECT_EQ(l.filter(",Brown,").size(), 0);
        EXPECT_EQ(l.filter("CA02A").size(), 0);
        // The first row is the first frame begun after opening; its gap would
        // reach back to a frame the file does not hold.
        const QStringList first = l[1].split(',');
        EXPECT_EQ(first[0], isoUtcText(rx.wallAnchorMs + rx.history().front().meta.startMs));
        EXPECT_GE(rx.history().front().meta.startMs, openedMs);
        EXPECT_EQ(first[1], "");
        EXPECT_EQ(l[2].split(',')[1].toInt(), rx.history()[1].meta.gapMs);
    }
}

TEST_F(Details, NoRowWithoutAFrameInTheTableOrTheFiles)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    const QStringList files = logAndSave(w, [this] { rig.link.runForMs(100); });
    // The ring keeps the empty text before the very first "["...
    ASSERT_EQ(rx.RxMetaRing[1].seq, 1u);
    EXPECT_TRUE(rx.RxRing[1].isEmpty());
    // ...but no view of it shows a row without a frame.
    w.Timer1_Timer();
    w.chkDetails->click();
    ASSERT_GT(rowCount(w), 10);
    for (int r = 0; r < rowCount(w); ++r)
        EXPECT_FALSE(cell(w, r, TrafficColumn::Frame).isEmpty()) << r;
    for (const QString& file : files) {
        const QStringList l = lines(file);
        ASSERT_GT(l.size(), 10) << file.toStdString();
        for (const QString& line : l)
            EXPECT_TRUE(line.split(',')[3].startsWith('[') || line.startsWith("Time")) << line.toStdString();
    }
}

TEST_F(Details, SwitchingTheBusEndsTheFrameInProgressThere)
{
    rig.inst.masters().clear();
    frmQNDTNetworkMonitor w(rig.mod, rx, dialogs);
    fileDialogs.answers << dir.filePath("saved.csv");
    const std::int64_t t = rig.clock.nowUs() + 1000;
    rig.inst.transmit(BusChannel::Blue, "[A87C4E]", t, true);
    rig.inst.transmit(BusChannel::Brown, "[CA02A]A", t, true);
    rig.inst.transmit(BusChannel::Brown, "[8A01A]A[", t + 5000, true);
    rig.link.runUntil(t + 5 * 261);  // "[A87C" heard on the Blue channel
    ASSERT_EQ(rx.RxFrame, "[A87C");
    w.optChan[1]->click();
    // Listed at once, as a frame cut off, on its own bus.
    w.Timer1_Timer();
    w.chkDetails->click();
    ASSERT_GE(rowCount(w), 1);
    EXPECT_EQ(cell(w, 0, TrafficColumn::Frame), "[A87C");
    EXPECT_EQ(cell(w, 0, TrafficColumn::Meaning), "cut");
    EXPECT_EQ(cell(w, 0, TrafficColumn::Bus), "Blue");

    // What the panel bus sent after the switch is a row of its own.
    rig.link.runForMs(10);
    w.Timer1_Timer();
    ASSERT_EQ(rowCount(w), 3);
    EXPECT_EQ(cell(w, 0, TrafficColumn::Frame), "[8A01A]A");
    EXPECT_EQ(cell(w, 1, TrafficColumn::Frame), "A]A");
    EXPECT_EQ(cell(w, 1, TrafficColumn::Bus), "Brown");
    EXPECT_EQ(cell(w, 1, TrafficColumn::Meaning), "noise");
    EXPECT_EQ(cell(w, 2, TrafficColumn::Frame), "[A87C");
    EXPECT_EQ(w.lblData->text().split("\r\n")[0], "[8A01A]A");
    w.cmdSave->click();
    const QStringList l = lines(dir.filePath("saved.csv"));
    ASSERT_EQ(l.size(), 4);
    EXPECT_TRUE(l[1].contains(",Blue,[A87C,cut,"));
    EXPECT_TRUE(l[2].contains(",Brown,A]A,noise,"));

    // Choosing the bus already chosen ends nothing.
    rig.inst.transmit(BusChannel::Brown, "[8A01A]A", rig.clock.nowUs(), true);
    rig.link.runForMs(1);
    const QByteArray inProgress = rx.RxFrame;
    w.optChan[1]->click();
    EXPECT_EQ(rx.RxFrame, inProgress);
}

TEST_F(Details, BytesASpreadsheetWouldRunAreSavedAsText)
{
    rig.inst.masters().clear();
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    const QStringList files = logAndSave(w, [this] {
        rig.inst.transmit(BusChannel::Blue, "=HYPERLINK(\"http://evil\",\"x\")" + DeviceRequest('2', 5, '7', "FF"),
                          rig.clock.nowUs(), true);
        rig.link.runForMs(20);
    });
    for (const QString& file : files) {
        const QStringList l = lines(file);
        ASSERT_EQ(l.size(), 3) << file.toStdString();
        EXPECT_TRUE(l[1].endsWith(",Blue,\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\",noise,")) << l[1].toStdString();
    }
}

TEST_F(Details, LongFramesWidenTheirColumnUpToALimitThenShowWholeInATooltip)
{
    rig.inst.masters().clear();
    frmQNDTNetworkMonitor w(rig.mod, rx, dialogs);
    w.show();
    w.chkDetails->click();
    TrafficView& table = *w.grdFrames;
    const auto frameChars = [&] { return table.columnChars()[std::size_t(TrafficColumn::Frame)]; };
    const auto meaningChars = [&] { return table.columnChars()[std::size_t(TrafficColumn::Meaning)]; };
    const int narrow = frameChars();
    const QByteArray status = "[3181402010080402810000000000000000]";
    ASSERT_GT(status.size(), narrow);
    const auto rowPoint = [&](int row, TrafficColumn c) {
        const QHeaderView* h = table.header();
        const double step = double(table.height() - h->height()) / RxCapture::RingSlots;
        return QPoint(h->sectionViewportPosition(int(c)) + 5, h->height() + int((row + 0.5) * step));
    };

    // A panel status frame: the column takes its width, and the meaning keeps room.
    rig.inst.transmit(BusChannel::Blue, status + "[", rig.clock.nowUs(), true);
    rig.link.runForMs(20);
    w.Timer1_Timer();
    ASSERT_EQ(rows(w).size(), 1u);
    EXPECT_GE(frameChars(), int(status.size()));
    EXPECT_TRUE(table.lineText(0).contains(QString::fromLatin1(status)));
    EXPECT_GE(meaningChars(), 60);
    EXPECT_EQ(table.toolTipAt(rowPoint(0, TrafficColumn::Frame)), "");

    // Longer than the limit: cut short in the table, whole in its tooltip.
    const QByteArray noise = "[" + QByteArray(100, 'N');
    rig.inst.transmit(BusChannel::Blue, noise.mid(1) + "[", rig.clock.nowUs(), true);  // its "[" came before
    rig.link.runForMs(50);
    w.Timer1_Timer();
    ASSERT_EQ(rows(w).size(), 2u);
    EXPECT_GE(frameChars(), TrafficView::FrameCharsLimit);
    EXPECT_LE(frameChars(), TrafficView::FrameCharsLimit + 1);
    EXPECT_FALSE(table.lineText(0).contains(QString::fromLatin1(noise)));
    EXPECT_TRUE(table.lineText(0).contains(QString::fromLatin1(noise.left(20))));
    EXPECT_EQ(table.toolTipAt(rowPoint(0, TrafficColumn::Frame)), QString::fromLatin1(noise));
    EXPECT_EQ(table.toolTipAt(rowPoint(1, TrafficColumn::Frame)), "");
    EXPECT_EQ(table.toolTipAt(rowPoint(5, TrafficColumn::Frame)), "");  // no row there

    // The technician drags the frame column's edge wider: the whole frame
    // shows, the meaning gives up the room, and the width stays theirs.
    QWidget* edges = table.header()->viewport();
    const int edge = table.header()->sectionViewportPosition(int(TrafficColumn::Frame)) +
                     table.header()->sectionSize(int(TrafficColumn::Frame)) - 1;
    const int y = table.header()->height() / 2;
    const int before = meaningChars();
    QTest::mousePress(edges, Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(edges, QPoint(edge + 400, y));
    QTest::mouseRelease(edges, Qt::LeftButton, {}, QPoint(edge + 400, y));
    EXPECT_GE(frameChars(), int(noise.size()));
    EXPECT_LT(meaningChars(), before);
    EXPECT_TRUE(table.lineText(0).contains(QString::fromLatin1(noise)));
    const int theirs = frameChars();
    rig.inst.transmit(BusChannel::Blue, QByteArray(300, 'M') + "[", rig.clock.nowUs(), true);
    rig.link.runForMs(100);
    w.Timer1_Timer();
    EXPECT_EQ(frameChars(), theirs);
}
