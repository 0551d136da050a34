// What both scan windows do alike, tested on each: the first drawing, the
// keys and double-clicks, the lost port, the health report, whether every
// caption fits and where the installation record's additions stand.
#include "captionchecks.h"
#include "frmQNDTLocalScan.h"
#include "frmQNDTNetworkScan.h"
#include "inputchecks.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "recordwindowtest.h"
#include "scanwindowtest.h"
#include "simrig.h"
#include "widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QMouseEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <utility>

using namespace qndt;

namespace {

// A click the window system queued for w: it reaches w when events are next taken.
void postClick(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(w, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                       type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                        : Qt::NoButton,
                                                       Qt::NoModifier));
}

using Labels = std::vector<std::vector<QNLabel*>*>;
using OnView = std::vector<std::pair<QComboBox*, int>>;

template <class Counts>
void append(std::vector<std::int16_t>& all, const Counts& counts)
{
    all.insert(all.end(), counts.begin(), counts.end());
}

// What each window's shared tests set up and look at.
template <class W>
struct Scan;

template <>
struct Scan<frmQNDTLocalScan> {
    // One device of each kind at 01, each on view once the scan runs.
    static void addNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimStation>(1);
        rig.inst.add<sim::SimDimmer>(1);
        rig.inst.add<sim::SimMotor>(1);
        rig.inst.add<sim::SimRelayDevice>(1);
    }
    static OnView nodesOnView(frmQNDTLocalScan& w)
    {
        return {{w.cboPXNode, 1}, {w.cboDONode, 1}, {w.cboMONode, 1}, {w.cboRRNode, 1}};
    }
    // Discovery's probes: every address of the four lists.
    static constexpr std::size_t Probes = 104;
    static Labels nodeLabels(frmQNDTLocalScan& w) { return {&w.lblPXNode, &w.lblDimNode, &w.lblMtrNode, &w.lblRRNode}; }
    static Labels errorLabels(frmQNDTLocalScan& w)
    {
        return {&w.lblPXComError, &w.lblDimComError, &w.lblMtrComError, &w.lblRRComError};
    }
    static std::vector<std::int16_t> counts(const frmQNDTLocalScan& w)
    {
        std::vector<std::int16_t> all;
        append(all, w.PXComErr);
        append(all, w.DimComErr);
        append(all, w.MtrComErr);
        append(all, w.RRComErr);
        return all;
    }
    // After one click on every label of the window, stopped.
    static void expectEveryLabelClickedOnce(const frmQNDTLocalScan& w)
    {
        EXPECT_EQ(w.PXFound[0], 0);   // left out by one click, not back in by a second
        EXPECT_EQ(w.PXFound[1], -1);  // added by one click
    }

    // For the lost port: a first node, a second whose polls fail twice and a
    // node of another list. Station 01's poll takes 6.7 ms (request,
    // turnaround and reply): by then station 02 answers.
    static sim::SimDevice& addLostPortNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimStation>(1);
        auto& second = rig.inst.add<sim::SimStation>(2);
        rig.inst.add<sim::SimDimmer>(1);
        return second;
    }
    static constexpr std::int64_t SecondAnswersUs = 9000;
    static std::int16_t secondCount(const frmQNDTLocalScan& w) { return w.PXComErr[1]; }
    static std::int16_t secondFound(const frmQNDTLocalScan& w) { return w.PXFound[1]; }

    // For the report: a dimmer that answers, and a relay device added by
    // hand that never does.
    static void addReportNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimDimmer>(2);
        rig.inst.add<sim::SimRelayDevice>(9).faults.mute = true;
    }
    static void includeReportNodes(frmQNDTLocalScan& w) { QTest::mouseClick(w.lblRRNode[8], Qt::LeftButton); }
    template <class T>
    static void runReportCycles(T& t)
    {
        t.tick(2);
    }
    static void expectReport(const QString&, const QString& table)
    {
        EXPECT_TRUE(table.contains("Dimmer,02,2,0,0.00,"));
        EXPECT_TRUE(table.contains("Relay device,09,2,2,100.00,,,,,never answered"));
    }
    static int failures(const frmQNDTLocalScan& w) { return w.Health.find({DeviceKind::Relay, 9})->failures; }
    static constexpr int Failures = 2;

    // For the captions: a relay device that stops answering, on view.
    static sim::SimDevice& addSilent(test::SimRig& rig) { return rig.inst.add<sim::SimRelayDevice>(2); }
    // The device discovery probes first.
    static sim::SimDevice& addFirstProbed(test::SimRig& rig) { return rig.inst.add<sim::SimStation>(1); }
    static OnView silentOnView(frmQNDTLocalScan& w) { return {{w.cboRRNode, 2}}; }
    static QNLabel* silentConnection(frmQNDTLocalScan& w) { return w.lblRRConnection; }
    static std::int16_t& silentCount(frmQNDTLocalScan& w) { return w.RRComErr[1]; }
    static QNLabel* silentError(frmQNDTLocalScan& w) { return w.lblRRComError[1]; }

    // For the installation record: what answers, and a record that differs
    // from it at the far end of every list.
    static void addRecordNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimStation>(0x01);
        rig.inst.add<sim::SimStation>(0x05);
        rig.inst.add<sim::SimDimmer>(0x02);
        rig.inst.add<sim::SimRelayDevice>(0x03);
    }
    static constexpr const char* WideRecord =
        "{\"bus\": \"local\", \"devices\": [{\"address\": \"30\", \"kind\": \"station\"}, "
        "{\"address\": \"08\", \"kind\": \"motor\"}, {\"address\": \"10\", \"kind\": \"relay\"}]}";
};

template <>
struct Scan<frmQNDTNetworkScan> {
    // Panel 05 and station 0A, both on view once the scan runs.
    static void addNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimPanel>(5);
        rig.inst.add<sim::SimStation>(0x0A);
    }
    static OnView nodesOnView(frmQNDTNetworkScan& w) { return {{w.cboPnlNode, 5}, {w.cboPXNode, 0x0A}}; }
    // Discovery's probes: every address on both buses.
    static constexpr std::size_t Probes = 508;
    static Labels nodeLabels(frmQNDTNetworkScan& w) { return {&w.lblPanelNode, &w.lblNCPXNode}; }
    static Labels errorLabels(frmQNDTNetworkScan& w) { return {&w.lblPanelComError, &w.lblNCPXComError}; }
    static std::vector<std::int16_t> counts(const frmQNDTNetworkScan& w)
    {
        std::vector<std::int16_t> all;
        append(all, w.PanelComErr);
        append(all, w.NCPXComErr);
        return all;
    }
    static void expectEveryLabelClickedOnce(const frmQNDTNetworkScan& w)
    {
        EXPECT_EQ(w.PanelFound[4], 0);  // left out by one click, not back in by a second
        EXPECT_EQ(w.NCPXFound[0], -1);  // added by one click
    }

    // Panel 01's poll takes 4.1 ms: by then panel 02 answers its poll.
    static sim::SimDevice& addLostPortNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimPanel>(1);
        auto& second = rig.inst.add<sim::SimPanel>(2);
        rig.inst.add<sim::SimStation>(0x41);
        return second;
    }
    static constexpr std::int64_t SecondAnswersUs = 5000;
    static std::int16_t secondCount(const frmQNDTNetworkScan& w) { return w.PanelComErr[1]; }
    static std::int16_t secondFound(const frmQNDTNetworkScan& w) { return w.PanelFound[1]; }

    // For the report: a panel that answers and a station that stops answering.
    static void addReportNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimPanel>(0x03);
        rig.inst.add<sim::SimStation>(0x44);
    }
    static void includeReportNodes(frmQNDTNetworkScan&) {}
    template <class T>
    static void runReportCycles(T& t)
    {
        t.tick();
        t.rig.inst.devices().back()->faults.mute = true;
        t.tick(3);
    }
    static void expectReport(const QString& page, const QString&)
    {
        EXPECT_TRUE(page.contains("<td>Panel</td><td>03</td><td>4</td><td>0</td>"));
        EXPECT_TRUE(page.contains("<li>Station 44"));
    }
    static int failures(const frmQNDTNetworkScan& w) { return w.Health.find({DeviceKind::Station, 0x44})->failures; }
    static constexpr int Failures = 3;

    // For the captions: a panel that stops answering, on view.
    static sim::SimDevice& addSilent(test::SimRig& rig) { return rig.inst.add<sim::SimPanel>(6); }
    static sim::SimDevice& addFirstProbed(test::SimRig& rig) { return rig.inst.add<sim::SimPanel>(1); }
    static OnView silentOnView(frmQNDTNetworkScan& w) { return {{w.cboPnlNode, 6}}; }
    static QNLabel* silentConnection(frmQNDTNetworkScan& w) { return w.lblPnlConnection; }
    static std::int16_t& silentCount(frmQNDTNetworkScan& w) { return w.PanelComErr[5]; }
    static QNLabel* silentError(frmQNDTNetworkScan& w) { return w.lblPanelComError[5]; }

    static void addRecordNodes(test::SimRig& rig)
    {
        rig.inst.add<sim::SimPanel>(0x02);
        rig.inst.add<sim::SimPanel>(0x05);
        rig.inst.add<sim::SimStation>(0xC8);
    }
    static constexpr const char* WideRecord =
        "{\"bus\": \"network\", \"devices\": [{\"address\": \"FE\", \"kind\": \"panel\"}, "
        "{\"address\": \"08\", \"kind\": \"network-station\"}, {\"address\": \"F0\", \"kind\": \"panel\"}]}";
};

template <class W>
struct ScanWindows : test::ScanWindowTest<W> {
    using Nodes = Scan<W>;

    void startWithNodesOnView()
    {
        this->w->cmdStop->click();
        putOnView(Nodes::nodesOnView(*this->w));
    }
    void putOnView(const OnView& nodes)
    {
        for (auto [picker, entry] : nodes)
            this->choose(picker, entry);
    }
    // The colour and caption of every address and error label.
    std::vector<std::pair<QColor, QString>> snapshot()
    {
        std::vector<std::pair<QColor, QString>> s;
        for (const Labels& lists : {Nodes::nodeLabels(*this->w), Nodes::errorLabels(*this->w)})
            for (auto* list : lists)
                for (QNLabel* l : *list)
                    s.emplace_back(l->backColor(), l->text());
        return s;
    }
};

using Windows = ::testing::Types<frmQNDTLocalScan, frmQNDTNetworkScan>;
TYPED_TEST_SUITE(ScanWindows, Windows);

// Opening must not hold a window that was never drawn: the probes start once
// the window system has shown and painted it, and each probe's cyan is
// painted before the probe goes out.
TYPED_TEST(ScanWindows, DiscoveryIsDrawnAsItGoes)
{
    TestFixture::Nodes::addNodes(this->rig);
    this->expectDrawnBeforeEveryProbe([](TypeParam& w) {
        std::vector<QNLabel*> probed;
        for (auto* list : TestFixture::Nodes::nodeLabels(w))
            probed.insert(probed.end(), list->begin(), list->end());
        return probed;
    });
}

// Return and Escape mean nothing in a scan window: with the scan running and every
// view on show, Return on a list or a button clicks nothing (Stop least of
// all) and Escape does not close the window. A focused button takes Space.
TYPED_TEST(ScanWindows, ReturnAndEscapeMeanNothing)
{
    TestFixture::Nodes::addNodes(this->rig);
    this->open();
    this->startWithNodesOnView();
    test::expectKeysWithoutMeaning(this->w.get());
    EXPECT_TRUE(this->w->Scanning);
    test::expectSpaceClicks(this->w->cmdStop);
    EXPECT_FALSE(this->w->Scanning);
}

// A double-click is one click on every button, box, option and label.
TYPED_TEST(ScanWindows, ADoubleClickActsOnce)
{
    TestFixture::Nodes::addNodes(this->rig);
    this->expectDoubleClicksActOnce(
        TestFixture::Nodes::Probes, [this] { TestFixture::Nodes::expectEveryLabelClickedOnce(*this->w); },
        [this] { this->startWithNodesOnView(); });
}

// The PC losing its port is not every device failing: the scan stops as if
// Stop were pressed, and every count and colour stays as it stood.
TYPED_TEST(ScanWindows, LostPortStopsTheScanAndKeepsCountsAndColours)
{
    using Nodes = typename TestFixture::Nodes;
    sim::SimDevice& second = Nodes::addLostPortNodes(this->rig);
    this->open();
    auto& w = *this->w;
    w.cmdStop->click();
    second.faults.mute = true;
    this->tick(2);
    second.faults.mute = false;
    this->tick();
    const auto before = this->snapshot();
    const auto counts = Nodes::counts(w);
    ASSERT_EQ(Nodes::secondCount(w), 2);

    // Pulled while the second node answers, in the middle of a cycle.
    this->rig.link.unplugAt(this->rig.clock.nowUs() + Nodes::SecondAnswersUs);
    const auto m = this->mark();
    this->tick();
    EXPECT_EQ(this->since(m).size(), 2u);  // nothing after the poll that found the loss
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_FALSE(w.Scanning);
    EXPECT_EQ(w.cmdStop->text(), "Start");
    EXPECT_EQ(Nodes::counts(w), counts);
    EXPECT_EQ(this->snapshot(), before);
    EXPECT_EQ(w.lblCycleCount->text(), "Cycle: 4");

    // Start again on the lost port: it stops at once and counts nothing.
    w.cmdStop->click();
    this->tick();
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(Nodes::counts(w), counts);
    EXPECT_EQ(w.lblCycleCount->text(), "Cycle: 4");
    EXPECT_EQ(this->since(m).size(), 2u);

    // A rescan on the lost port leaves what was found alone.
    w.cmdFindLocal->click();
    EXPECT_EQ(this->snapshot(), before);
    EXPECT_EQ(Nodes::secondFound(w), -1);
}

// The health report is saved only while stopped; a cancelled dialog writes
// and says nothing, a place that cannot be written says why and the totals
// stay.
TYPED_TEST(ScanWindows, SavesTheHealthReportWhileStopped)
{
    using Nodes = typename TestFixture::Nodes;
    auto& boxes = this->boxes;
    auto& files = this->files;
    Nodes::addReportNodes(this->rig);
    this->w = std::make_unique<TypeParam>(this->rig.mod, this->dialogs, nullptr,
                                          ScanReporting {[] { return QStringLiteral("COM7"); },
                                                         QStringLiteral("Rev test")});
    this->show();
    auto& w = *this->w;
    Nodes::includeReportNodes(w);
    EXPECT_EQ(w.cmdSaveReport->text(), QString::fromUtf8("Save Report\u2026"));
    EXPECT_TRUE(w.cmdSaveReport->isEnabled());
    w.cmdStop->click();
    EXPECT_FALSE(w.cmdSaveReport->isEnabled());
    Nodes::runReportCycles(*this);
    w.cmdStop->click();
    ASSERT_TRUE(w.cmdSaveReport->isEnabled());

    // Cancelled: nothing written, nothing said.
    w.cmdSaveReport->click();
    EXPECT_EQ(files.captions, QStringList {"Save Report"});
    EXPECT_TRUE(boxes.shown.empty());

    QTemporaryDir dir;
    files.answers << dir.filePath("site") << dir.filePath("nowhere/site.html");
    w.cmdSaveReport->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Information);
    QFile html(dir.filePath("site.html"));
    QFile csv(dir.filePath("site.csv"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains("<dd>COM7</dd>"));
    EXPECT_TRUE(page.contains("<dd>Rev test</dd>"));
    Nodes::expectReport(page, QString::fromUtf8(csv.readAll()));

    // A place that cannot be written says why; the totals stay.
    const auto counts = Nodes::counts(w);
    w.cmdSaveReport->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Warning);
    EXPECT_TRUE(boxes.shown[1].text.contains("could not be written"));
    EXPECT_EQ(Nodes::counts(w), counts);
    EXPECT_EQ(Nodes::failures(w), Nodes::Failures);
}

// With nothing found, the cycles ran against nothing: the report says that
// no device answered, never that every device answered every poll.
TYPED_TEST(ScanWindows, AReportOfNoDeviceSaysNoDeviceAnswered)
{
    auto& files = this->files;
    this->w = std::make_unique<TypeParam>(this->rig.mod, this->dialogs);
    auto& w = *this->w;
    w.show();
    QCoreApplication::processEvents();
    w.cmdStop->click();  // Start
    this->tick(3);
    w.cmdStop->click();
    QTemporaryDir dir;
    files.answers << dir.filePath("empty.html");
    w.cmdSaveReport->click();
    QFile html(dir.filePath("empty.html"));
    QFile csv(dir.filePath("empty.csv"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    const QString said =
        QStringLiteral("No device answered: there was no device in the scan, so its %1 cycles polled nothing.")
            .arg(w.CycleCount);
    EXPECT_GE(w.CycleCount, 3);
    EXPECT_TRUE(page.contains("<p>" + said + "</p>")) << page.toStdString();
    EXPECT_FALSE(page.contains("answered every poll"));
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).endsWith(",,,,,,,,,,\"" + said + "\"\r\n"));
}

// Every caption on view fits its control, stopped and running, in each of
// the station view's three panels, with a node that does not answer and
// error counts past 99.
TYPED_TEST(ScanWindows, EveryCaptionFits)
{
    using Nodes = typename TestFixture::Nodes;
    Nodes::addNodes(this->rig);
    sim::SimDevice& silent = Nodes::addSilent(this->rig);
    this->open();
    auto& w = *this->w;
    EXPECT_EQ(test::captionsThatDoNotFit(&w), std::vector<std::string> {});
    this->startWithNodesOnView();
    this->tick();
    silent.faults.mute = true;
    Nodes::silentCount(w) = 150;
    this->putOnView(Nodes::silentOnView(w));
    this->tick();
    ASSERT_EQ(Nodes::silentConnection(w)->text(), "No Response");
    ASSERT_EQ(Nodes::silentError(w)->text(), ">99");
    for (int option : {0, 1, 2}) {
        w.optPXType[std::size_t(option)]->click();
        EXPECT_EQ(test::captionsThatDoNotFit(&w), std::vector<std::string> {}) << "view " << option;
    }
}

// The installation record's buttons, its line and its list of differences
// stand in the window's free space, stopped and running, and the line stays
// inside the window.
TYPED_TEST(ScanWindows, RecordAdditionsStandInTheFreeSpace)
{
    auto& files = this->files;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestFixture::Nodes::addRecordNodes(this->rig);
    this->w = std::make_unique<TypeParam>(this->rig.mod, this->dialogs, nullptr,
                                          ScanReporting {[] { return QStringLiteral("COM7"); },
                                                         QStringLiteral("Tool 1.0")});
    this->show();
    auto& w = *this->w;
    InstallationRecordView& r = *w.Record;
    const QList<QWidget*> ours {r.cmdSaveInstallation, r.cmdCompareWith, r.lblRecordDiff, r.lstRecordDiff};
    test::writeFile(dir.filePath("wide.qndt.json"), TestFixture::Nodes::WideRecord);
    files.answers << dir.filePath("wide.qndt.json");
    r.cmdCompareWith->click();
    for (const bool running : {false, true}) {
        if (running)
            w.cmdStop->click();
        for (QWidget* addition : ours) {
            if (!addition->isVisible())
                continue;
            EXPECT_EQ(test::overlapped(&w, addition, ours), QStringList())
                << addition->objectName().toStdString() << (running ? " running" : " stopped");
        }
        EXPECT_TRUE(QRect(QPoint(), w.size()).contains(r.lblRecordDiff->geometry()));
    }
    EXPECT_TRUE(r.lblRecordDiff->isVisible());
}

// Discovery holds the window: the wait cursor shows over it, clicks made
// meanwhile are dropped rather than acted on after it, and a close request
// ends it at its next probe and closes the window.
TYPED_TEST(ScanWindows, ClicksDuringDiscoveryAreDroppedAndACloseEndsIt)
{
    using Nodes = typename TestFixture::Nodes;
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "clicks");
        test::SimRig rig;
        sim::SimDevice& first = Nodes::addFirstProbed(rig);
        auto w = std::make_unique<TypeParam>(rig.mod, this->dialogs);
        Qt::CursorShape during = Qt::ArrowCursor;
        first.animate = [&, asked = false](sim::SimDevice&, std::int64_t) mutable {
            if (asked)
                return;
            asked = true;
            during = w->cursor().shape();
            postClick(w->cmdStop);
            postClick(w->cmdFindLocal);
            postClick(w->cmdSaveReport);
            if (close)
                QCoreApplication::postEvent(w.get(), new QCloseEvent);
        };
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(during, Qt::WaitCursor);
        EXPECT_EQ(rig.link.writeLog.size(), close ? 1u : Nodes::Probes);  // the close: after the first probe
        EXPECT_EQ(w->isVisible(), !close);
        EXPECT_FALSE(w->Scanning);
        EXPECT_TRUE(this->files.captions.isEmpty());
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
        w.reset();
    }
}

// A discovery that finds nothing says so, and what to check, along the
// window's foot; the next one that finds something takes the line away.
TYPED_TEST(ScanWindows, ADiscoveryThatFindsNothingSaysSo)
{
    this->open();
    auto& w = *this->w;
    ASSERT_TRUE(w.lblNothingFound->isVisible());
    EXPECT_EQ(w.lblNothingFound->text(),
              "No device answered: check the cable, the port chosen and the interface's power, then rescan.");
    EXPECT_TRUE(QRect(QPoint(), w.size()).contains(w.lblNothingFound->geometry()));
    EXPECT_EQ(test::captionsThatDoNotFit(&w), std::vector<std::string> {});
    const QList<QWidget*> ours {w.lblNothingFound};
    EXPECT_EQ(test::overlapped(&w, w.lblNothingFound, ours), QStringList());
    TestFixture::Nodes::addNodes(this->rig);
    w.cmdFindLocal->click();
    EXPECT_FALSE(w.lblNothingFound->isVisible());
}

// The installation record's buttons stand alike in both windows: side by
// side beneath the cycle label, clear of it and of "Save Report…", each
// caption on one line.
TYPED_TEST(ScanWindows, RecordButtonsStandBeneathTheCycleLabel)
{
    this->open();
    auto& w = *this->w;
    QPushButton* save = w.Record->cmdSaveInstallation;
    QPushButton* compare = w.Record->cmdCompareWith;
    const QRect cycle = w.lblCycleCount->geometry();
    EXPECT_EQ(save->y(), compare->y());
    EXPECT_GT(save->y(), cycle.bottom() + 1);
    EXPECT_EQ(save->x(), cycle.x());
    EXPECT_GT(compare->x(), save->geometry().right() + 1);
    EXPECT_GT(save->y(), w.cmdSaveReport->geometry().bottom() + 1);
    for (QPushButton* b : {save, compare}) {
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 2 * WrapButton::CaptionClearance)
            << b->objectName().toStdString();
        EXPECT_FALSE(b->geometry().intersects(cycle));
        for (QWidget* frame : w.template findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(b->geometry().intersects(frame->geometry())) << frame->objectName().toStdString();
    }
}

// The pilot bar drives a live station's lamps: a turn of the wheel over it
// moves it only while it has the focus; a click still gives it that.
TYPED_TEST(ScanWindows, ThePilotBarTakesTheWheelOnlyWithTheFocus)
{
    this->open();
    auto& w = *this->w;
    QScrollBar* bar = w.vsPilot;
    w.cmdStop->setFocus();
    const auto turn = [bar] {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent e(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &e);
    };
    const int before = bar->value();
    turn();
    EXPECT_EQ(bar->value(), before);
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_TRUE(bar->focusPolicy() & Qt::ClickFocus);
    EXPECT_FALSE((bar->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus);
    bar->setFocus();
    ASSERT_TRUE(bar->hasFocus());
    turn();
    EXPECT_NE(bar->value(), before);
}

// The station view's input panels: each caption stands clear of its panel's
// border and of the rows inside, the rows inside the border.
TYPED_TEST(ScanWindows, InputPanelCaptionsClearTheirBorders)
{
    this->open();
    auto& w = *this->w;
    for (QGroupBox* panel : {w.frmOn, w.frmOnOff, w.frmPC}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        panel->ensurePolished();
        QStyleOptionGroupBox option;
        option.initFrom(panel);
        option.text = panel->title();
        option.textAlignment = panel->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        const QRect frame = panel->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, panel);
        const QRect caption = panel->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, panel);
        for (QWidget* row : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_GT(row->y(), frame.top()) << row->objectName().toStdString();  // below the top border
            EXPECT_FALSE(row->geometry().intersects(caption)) << row->objectName().toStdString();
        }
    }
}

} // namespace
