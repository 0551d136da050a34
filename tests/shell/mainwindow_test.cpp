/*
 * Tests the main window's launch path. A fixture wires a simulated rig, a fixed eight-port list, a
 * receive capture, and recording message boxes and file dialogs into frmQNDTMain. It also supplies
 * a tool factory that records each launch and returns a dialog that accepts itself on the next
 * event pass. Scan and test buttons must pass a bus-activity check before their tool opens, and
 * refusals arrive through the recording boxes; monitor buttons open at once. Other tests drive
 * receive events straight into the capture ring, and check port open failures, lost ports and
 * rereading the port list.
 */
#include "captionchecks.h"
#include "inputchecks.h"
#include "demo.h"
#include "dialogs.h"
#include "frmQNDTMain.h"
#include "portrouter.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "rxcapture.h"
#include "simrig.h"
#include "widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// Port list fake offering COM1 to COM8 in that order.
class EightPorts final : public PortList {
public:
    QStringList captions() override
    {
        QStringList l;
        for (int i = 1; i <= 8; ++i)
            l << QStringLiteral("COM%1").arg(i);
        return l;
    }
    // Records a one-based number so it can be compared with the COM name, e.g. list index 2 is
    // stored as 3.
    void choose(int index) override { chosen.push_back(index + 1); }
    std::vector<int> chosen;
};

// Counts how often a widget is shown and runs a hook when it is.
class ShowSpy final : public QObject {
public:
    int shows = 0;
    std::function<void()> onShow;
    // Only show events are counted; returning false lets the label handle every event as usual.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            ++shows;
            // The hook runs at the moment the label appears, which lets a test put characters on
            // the line just as the check begins.
            if (onShow)
                onShow();
        }
        return false;
    }
};

struct MainFixture : ::testing::Test {
    test::SimRig rig;
    EightPorts ports;
    RxCapture rx;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    // Snapshot taken inside the tool factory, so it holds the port state the tool starts with, not
    // the state after it closes.
    struct Opened {
        Tool tool;
        // Virtual milliseconds from the rig's clock, so 2000 means the tool opened two simulated
        // seconds after the clock's start.
        std::int64_t atMs;
        bool portOpen;
        int readLength;
        int threshold;
        Dialogs* dialogs;  // what the main window handed the tool
    };
    std::vector<Opened> opened;
    // Virtual time at which the latest message box appeared; -1 until one has been shown.
    std::int64_t boxAtMs = -1;
    ShowSpy spy;
    // Declared last so it is destroyed first, before the spy, dialogs, capture, ports and rig it
    // was given.
    std::unique_ptr<frmQNDTMain> w;

    void SetUp() override
    {
        // Each test starts with the link closed, so later isOpen readings show whether the window
        // itself opened and closed the port.
        rig.link.close();
        // Records the launch, then returns a dialog whose accept is queued for the first event
        // pass, so each tool run ends without input.
        const auto tools = [this](Tool t, Dialogs& given, QWidget* parent) {
            opened.push_back(
                {t, rig.nowMs(), rig.link.isOpen(), rig.link.readLength(), rig.link.receiveThreshold(), &given});
            auto d = std::make_unique<QDialog>(parent);
            QTimer::singleShot(0, d.get(), &QDialog::accept);
            return d;
        };
        w = std::make_unique<frmQNDTMain>(rig.mod, ports, rx, dialogs, tools);
        boxes.onShow = [this] { boxAtMs = rig.nowMs(); };
        // Lets tests count how often the "Checking Network Activity" label is shown and act at
        // that moment.
        w->lblComCheck->installEventFilter(&spy);
        w->show();
    }
    // True if any DTR log entry turned DTR on, which the quiet-bus test ties to the Brown channel.
    bool everOnBrown() const
    {
        for (const auto& [t, on] : rig.link.dtrLog)
            if (on)
                return true;
        return false;
    }
};

} // namespace

TEST_F(MainFixture, LooksAsDrawn)
{
    EXPECT_EQ(w->windowTitle(), "Norvel Quenta Diagnostic Tool Rev 1.21");
    EXPECT_EQ(w->size(), QSize(twips(4575), twips(5415)));
    ASSERT_EQ(w->cboComPort->count(), 8);
    EXPECT_EQ(w->cboComPort->itemText(0), "COM1");
    EXPECT_EQ(w->cboComPort->itemText(7), "COM8");
    EXPECT_EQ(w->cboComPort->currentIndex(), 0);
    EXPECT_TRUE(w->lblComCheck->isHidden());
    EXPECT_EQ(w->lblComCheck->text(), "Checking Network Activity");
    EXPECT_EQ(w->lblComCheck->backColor(), QColor(255, 255, 0));
    const std::pair<QPushButton*, const char*> buttons[] = {
        {w->cmdLocalMonitor, "Monitor Panel Level Pallix Devices"},
        {w->cmdLocalScan, "Scan Panel Level Pallix Devices"},
        {w->cmdNetworkMonitor, "Monitor Network Panels And Devices"},
        {w->cmdNetworkScan, "Scan Network Panels And Devices"},
        {w->cmdPXTest, "Pallix Test / Configure"},
        {w->cmdPXG3Test, "G3 Pallix Test / Configure"},
    };
    // Starting at 0 makes the first button sit strictly below the top edge; each later one must be
    // strictly below the one before.
    int lastTop = 0;
    for (const auto& [b, caption] : buttons) {
        EXPECT_EQ(b->text(), caption);
        EXPECT_GT(b->y(), lastTop) << caption;  // top to bottom in this order
        lastTop = b->y();
    }
    EXPECT_EQ(w->cmdLocalScan->geometry(), QRect(twips(240), twips(1320), twips(4095), twips(495)));
    EXPECT_EQ(w->lblScanNote[1]->text(), "-All Pallix Pilots Will Turn On");
    EXPECT_EQ(w->lblScanNote[2]->text(), "-All Dimmer Outputs Will Goto 100%");
    // The zero-index note exists by object name even though only entries 1 and 2 are read.
    EXPECT_NE(w->findChild<QWidget*>("lblScanNote(0)"), nullptr);
    // Shown so the caption-fit check also measures the label that is normally hidden.
    w->lblComCheck->show();
    EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {});
}

// With no traffic at all, the check runs its whole two virtual seconds before the tool opens.
TEST_F(MainFixture, QuietBusesOpenTheToolAfterTwoSeconds)
{
    // Index 2 reaches the port list as port number 3.
    w->cboComPort->setCurrentIndex(2);
    w->cmdLocalScan->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].tool, Tool::LocalScan);
    EXPECT_EQ(opened[0].atMs, 2000);
    EXPECT_TRUE(opened[0].portOpen);
    // Read length and threshold are 0 for checked tools, unlike the 1 and 1 that the monitors get.
    EXPECT_EQ(opened[0].readLength, 0);
    EXPECT_EQ(opened[0].threshold, 0);
    EXPECT_TRUE(rig.link.dtr());  // the tool starts on the Brown channel
    EXPECT_EQ(ports.chosen, std::vector<int> {3});
    // Once the tool's dialog returns, the window has closed the port again.
    EXPECT_FALSE(rig.link.isOpen());
    EXPECT_EQ(spy.shows, 1);
    EXPECT_TRUE(w->lblComCheck->isHidden());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(rig.link.writeLog.empty());  // nothing is sent during the check
}

TEST_F(MainFixture, EveryGuardedButtonOpensItsTool)
{
    const std::pair<QPushButton*, Tool> cases[] = {{w->cmdLocalScan, Tool::LocalScan},
                                                   {w->cmdNetworkScan, Tool::NetworkScan},
                                                   {w->cmdPXTest, Tool::PXTest},
                                                   {w->cmdPXG3Test, Tool::PXG3Test}};
    for (const auto& [button, tool] : cases) {
        // Time accumulates across the loop, so each launch is measured from just before its own
        // click.
        const auto before = rig.nowMs();
        button->click();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().tool, tool);
        EXPECT_EQ(opened.back().atMs - before, 2000);
        EXPECT_EQ(opened.back().dialogs, &dialogs);  // the tool answers through the same dialogs
        EXPECT_FALSE(rig.link.isOpen());
    }
}

// Traffic on Blue ends the check after one second, and the window never sets DTR, so Brown is
// never listened to.
TEST_F(MainFixture, TrafficOnBlueRefusesAfterOneSecondWithoutListeningOnBrown)
{
    rig.inst.add<sim::SimStation>(1);
    rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]"}, 300000);
    const std::pair<QPushButton*, const char*> cases[] = {
        {w->cmdLocalScan, "Unable To Enter Scan Mode."},
        {w->cmdNetworkScan, "Unable To Enter Scan Mode."},
        {w->cmdPXTest, "Unable To Enter Pallix Test/Configure."},
        {w->cmdPXG3Test, "Unable To Enter Pallix Test/Configure."},
    };
    for (const auto& [button, second] : cases) {
        // Cleared for each button so every case sees only its own message.
        boxes.shown.clear();
        const auto before = rig.nowMs();
        button->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "Error");
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::Ok);
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Another Device Is Scanning The Network.\r\n") + second);
        EXPECT_EQ(boxAtMs - before, 1000);
        EXPECT_FALSE(rig.link.isOpen());
        EXPECT_TRUE(w->lblComCheck->isHidden());
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(everOnBrown());
}

// With Blue quiet and only Brown busy, the refusal comes at 2000 ms rather than 1000, after the
// Brown part of the check.
TEST_F(MainFixture, TrafficOnBrownAloneRefusesAfterTwoSeconds)
{
    rig.inst.add<sim::SimPanel>(1);
    rig.inst.addMaster(BusChannel::Brown, 100, {"[8A01A]"});
    w->cmdNetworkScan->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Another Device Is Scanning The Network.\r\nUnable To Enter Scan Mode.");
    EXPECT_EQ(boxAtMs, 2000);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(rig.link.isOpen());
}

// Characters that form no frame keep the tool closed too, but the box names
// the line, not another master; a frame among them is another master.
struct HeardCase {
    BusChannel bus;
    std::vector<QByteArray> sent;
    // True where the expected box is the another-master message; busName is then empty and unused.
    bool masterBox;
    const char* busName;
};
// Explicit length of 4 so every byte is kept.
const QByteArray Noise("\xF3\x1C~\xE0", 4);

struct BusHeard : MainFixture, ::testing::WithParamInterface<HeardCase> {};

TEST_P(BusHeard, NoiseAloneIsToldApartFromAnotherMaster)
{
    const HeardCase& c = GetParam();
    // A master on the case's bus sends the listed items every 50 ms.
    rig.inst.addMaster(c.bus, 50, c.sent);
    w->cmdLocalScan->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    // A frame anywhere in the traffic wins over noise, so cases mixing noise and a frame expect
    // the master box with no details.
    if (c.masterBox) {
        EXPECT_EQ(boxes.shown[0].text, "Another Device Is Scanning The Network.\r\nUnable To Enter Scan Mode.");
        EXPECT_TRUE(boxes.shown[0].details.isEmpty());
    } else {
        // With Noise sent every 50 ms during the one-second listen, 20 sends of 4 bytes give the
        // 80 characters counted, and the first 40 are 10 escaped copies.
        EXPECT_EQ(boxes.shown[0].text,
                  QStringLiteral("Characters That Form No Frame Were Heard On The %1.\r\nCheck The Wiring, The "
                                 "Interface's Power And The Line Settings Of Other Devices On The Bus.\r\n"
                                 "Unable To Enter Scan Mode.")
                      .arg(QLatin1String(c.busName)));
        // The first 40 characters, escaped, and how many there were.
        EXPECT_EQ(boxes.shown[0].details,
                  "Heard in one second: " + QString("\\xF3\\x1C~\\xE0").repeated(10) + "\u2026 (80 characters)");
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(rig.link.isOpen());
}

// Noise alone on each bus names that bus; a frame alone or after noise is treated as another
// master.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, BusHeard,
    ::testing::Values(HeardCase {BusChannel::Blue, {Noise}, false, "Blue Channel (Pallix Devices)"},
                      HeardCase {BusChannel::Brown, {Noise}, false, "Brown Channel (Panels)"},
                      HeardCase {BusChannel::Blue, {"[2017FF49]"}, true, ""},
                      HeardCase {BusChannel::Blue, {Noise, "[2017FF49]"}, true, ""},
                      HeardCase {BusChannel::Brown, {Noise, "[8A01A]"}, true, ""}));

// Characters already waiting in the receive buffer when the check starts must not refuse the tool.
TEST_F(MainFixture, CharactersWaitingBeforeTheCheckDoNotCount)
{
    int waitingAtShow = -1;
    spy.onShow = [this, &waitingAtShow] {
        // A burst that has just finished arriving, before the flush.
        rig.inst.transmit(BusChannel::Blue, "[2017FF49]", rig.clock.nowUs() - sim::wireTimeUs(10), true);
        // 10 confirms the characters sat in the buffer when the label appeared, so the tool
        // opening shows they were discarded rather than never heard.
        waitingAtShow = rig.link.waitingCount();
    };
    w->cmdLocalScan->click();
    EXPECT_EQ(waitingAtShow, 10);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFixture, PortThatCannotOpenShowsOnlyTheMessage)
{
    // Every open now fails, so no check, tool or waiting can follow.
    rig.link.setAvailable(false);
    for (QPushButton* b : {w->cmdLocalScan, w->cmdLocalMonitor, w->cmdPXTest}) {
        boxes.shown.clear();
        b->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Unable To Open Port");
        EXPECT_EQ(boxes.shown[0].title, "Port Error");
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
        // The simulated adapter is unplugged; the system's reason goes beneath.
        EXPECT_EQ(boxes.shown[0].details, "COM1: no such device.\nCheck the port's name, and that its adapter is "
                                          "plugged in.");
    }
    // The label never appears, no tool opens, and the clock stays at 0, so nothing waited after
    // the failed open.
    EXPECT_EQ(spy.shows, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(rig.nowMs(), 0);
}

#ifndef _WIN32
// A real port that cannot be opened: the specified message stays as it is,
// the device and the system's reason go beneath it. (Linux's device files.)
TEST(MainOpenFailure, TheSystemsReasonGoesBeneathTheMessage)
{
    // Supplies a path that is a directory and a path inside it that does not exist.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VirtualClock clock;
    // Uses the system's device files through a real serial link instead of the simulated rig.
    QtSerialLink real(clock);
    PortProcedures port(real, clock);
    EightPorts ports;
    RxCapture rx;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    bool opened = false;
    // The factory only flags a launch; none is expected, so it returns no dialog.
    frmQNDTMain w(port, ports, rx, dialogs, [&](Tool, Dialogs&, QWidget*) {
        opened = true;
        return std::unique_ptr<QDialog>();
    });
    struct Case {
        QString name;
        QString details;
    } cases[] = {
        {dir.path(), dir.path() + ": is a directory.\nChoose a serial port."},
        {"/dev/null", "/dev/null: not a serial port.\nChoose a serial port."},
        {dir.filePath("ttyUSB9"), dir.filePath("ttyUSB9") +
                                      ": no such file.\nCheck the port's name, and that its adapter is plugged in."},
    };
    // Network Monitor opens without a bus check, so the failed open is its only possible outcome.
    for (const Case& c : cases) {
        real.setPortName(c.name);
        boxes.shown.clear();
        w.cmdNetworkMonitor->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Unable To Open Port");
        EXPECT_EQ(boxes.shown[0].title, "Port Error");
        EXPECT_EQ(boxes.shown[0].details, c.details);
    }
    EXPECT_FALSE(opened);
}
#endif

// Monitors skip the check: they open at 0 ms with read length and threshold 1, and the label and
// boxes stay untouched.
TEST_F(MainFixture, MonitorsOpenInCaptureModeWithoutACheck)
{
    rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]"});  // a busy bus does not matter
    w->cmdNetworkMonitor->click();
    w->cmdLocalMonitor->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].tool, Tool::NetworkMonitor);
    EXPECT_EQ(opened[1].tool, Tool::LocalMonitor);
    for (const auto& o : opened) {
        EXPECT_EQ(o.atMs, 0);
        EXPECT_TRUE(o.portOpen);
        EXPECT_EQ(o.readLength, 1);
        EXPECT_EQ(o.threshold, 1);
        EXPECT_EQ(o.dialogs, &dialogs);
    }
    EXPECT_FALSE(rig.link.isOpen());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(spy.shows, 0);
}

TEST_F(MainFixture, ReceiveEventsFillTheRing)
{
    // The link is opened and set up by hand so receive events reach rx without any launch.
    rig.link.open();
    rig.link.setReadLength(1);
    rig.link.setReceiveThreshold(1);
    // The station's reply then carries 0003, as deviceReply("0003") expects.
    rig.inst.add<sim::SimStation>(1).data2 = 3;
    rig.inst.addMaster(BusChannel::Blue, 50, {"[2017FF49]"});
    rig.link.runForMs(120);
    // Three polls and their answers; the last answer is still being assembled.
    EXPECT_EQ(rx.RxIndex, 6);
    EXPECT_EQ(rx.RxRing[1], "");
    EXPECT_EQ(rx.RxRing[2], "[2017FF49]");
    EXPECT_EQ(rx.RxRing[3], sim::deviceReply("0003"));
    EXPECT_EQ(rx.RxFrame, sim::deviceReply("0003"));
    // Closing twice is harmless.
    rig.mod.ClosePort();
    rig.mod.ClosePort();
    EXPECT_FALSE(rig.link.isOpen());
}

TEST_F(MainFixture, ReceiveEventsTimeEachFrameAndNoteItsBus)
{
    rig.link.open();
    rig.link.setReadLength(1);
    rig.link.setReceiveThreshold(1);
    rig.inst.addMaster(BusChannel::Blue, 50, {"[2017FF49]"});
    rig.inst.addMaster(BusChannel::Brown, 50, {"[8A01A]"}, 25000);
    rig.link.runForMs(120);  // device-bus polls at 0, 50 and 100 ms
    rig.mod.SelectBrownChannel();
    rig.link.runForMs(110);  // panel-bus polls at 125, 175 and 225 ms
    std::vector<RxMeta> polls;
    // Empty ring slots are skipped so only frames actually heard are compared.
    for (int k = 1; k <= rx.RxIndex; ++k)
        if (!rx.RxRing[std::size_t(k)].isEmpty())
            polls.push_back(rx.RxMetaRing[std::size_t(k)]);
    // The first character of each arrives within a millisecond of its start.
    ASSERT_EQ(polls.size(), 5u);
    // Gaps are differences between starts, e.g. the first Brown poll's gap is 125 - 100 = 25; the
    // first frame has no predecessor and gets -1.
    const std::int64_t starts[] = {0, 50, 100, 125, 175};
    for (std::size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].startMs, starts[i]);
        EXPECT_EQ(polls[i].bus, i < 3 ? BusChannel::Blue : BusChannel::Brown);
        EXPECT_EQ(polls[i].gapMs, i == 0 ? -1 : starts[i] - starts[i - 1]);
    }
}

TEST_F(MainFixture, ReceiveEventsHandledLateKeepTheArrivalTimes)
{
    rig.link.open();
    rig.link.setReadLength(1);
    rig.link.setReceiveThreshold(1);
    auto& st = rig.inst.add<sim::SimStation>(1);
    rig.inst.addMaster(BusChannel::Blue, 50, {"[2017FF49]"});
    // A dialog holds the window thread: nothing is handled for 230 ms, then
    // everything that came meanwhile at once.
    rig.clock.advanceMs(230);
    // One pass handles everything that arrived during the 230 ms hold.
    rig.link.runForMs(0);
    std::vector<RxMeta> frames;
    for (int k = 1; k <= rx.RxIndex; ++k)
        frames.push_back(rx.RxMetaRing[std::size_t(k)]);
    ASSERT_GE(frames.size(), 9u);  // the empty entry, then polls and replies
    // A reply's start lies this many whole milliseconds after its poll's start: the poll's 10
    // characters on the wire, the station's turnaround, and one more character time.
    const std::int64_t replyMs = (sim::wireTimeUs(10) + st.turnaroundUs + sim::wireTimeUs(1)) / 1000;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Odd i are polls and even i their replies, e.g. i = 3 is the poll at 50 ms and i = 4 its
        // reply at 50 + replyMs.
        const std::int64_t pollMs = std::int64_t((i - 1) / 2) * 50;
        const bool reply = i % 2 == 0;
        EXPECT_EQ(frames[i].startMs, pollMs + (reply ? replyMs : 0)) << i;
        if (i > 1) {
            // Times come from arrival, not from the late handling: poll to reply is replyMs, and
            // reply to next poll is 50 - replyMs.
            EXPECT_EQ(frames[i].gapMs, reply ? replyMs : 50 - replyMs) << i;
        }
    }
}

TEST(Demonstration, OfferedAfterTheRealPortsAndQuietForTheCheck)
{
    VirtualClock clock;
    sim::SimInstallation inst;
    sim::buildDemonstration(inst);
    sim::SimLink demo(clock, inst);
    PlatformSerialLink real(clock);
    // The router puts the demonstration backend after the real ports, under
    // DemonstrationPortCaption.
    PortRouter router(real);
    router.addBackend(sim::DemonstrationPortCaption, demo);
    modQNDT mod(router, clock);
    RxCapture rx;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    std::vector<Tool> opened;
    // Frames heard in one simulated second, index 0 on Blue (DTR off) and 1 on Brown (DTR on).
    int framesHeard[2] = {0, 0};
    frmQNDTMain w(mod, router, rx, dialogs, [&](Tool t, Dialogs&, QWidget* parent) {
        opened.push_back(t);
        if (t == Tool::NetworkMonitor) {
            // Capture mode: the panels' own traffic is heard on both buses.
            for (bool brown : {false, true}) {
                router.setDtr(brown);
                const int before = rx.RxIndex;
                demo.runForMs(1000);
                // Modulo RingSlots keeps the count right across a wrap; with before at RingSlots -
                // 2 and after at 3, it gives 5.
                framesHeard[brown] = (rx.RxIndex - before + RxCapture::RingSlots) % RxCapture::RingSlots;
            }
        }
        auto d = std::make_unique<QDialog>(parent);
        QTimer::singleShot(0, d.get(), &QDialog::accept);
        return d;
    });
    const int last = w.cboComPort->count() - 1;
    // The demonstration entry comes after at least eight entries.
    ASSERT_GE(last, 8);
    EXPECT_EQ(w.cboComPort->itemText(0), "COM1");
    EXPECT_EQ(w.cboComPort->itemText(last), "Demo (simulated installation)");
    // Closed, the list shows what fits: the entry's name.
    EXPECT_TRUE(test::captionsThatDoNotFit(&w).empty());
    // Choosing the demonstration entry lets the scan pass its check with no box shown.
    w.cboComPort->setCurrentIndex(last);
    w.cmdLocalScan->click();
    w.cmdNetworkMonitor->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(opened, (std::vector<Tool> {Tool::LocalScan, Tool::NetworkMonitor}));
    EXPECT_GE(framesHeard[0], 8);
    EXPECT_GE(framesHeard[1], 5);
    EXPECT_FALSE(demo.isOpen());
    // Reports and messages name the port as the system does, the list's
    // caption beside it where that differs.
    EXPECT_EQ(router.chosenPortName(), "Demo (simulated installation)");
    // Index 0 routes back to the real backend, and its name depends on the platform.
    router.choose(0);
#ifdef Q_OS_WIN
    EXPECT_EQ(router.chosenPortName(), "COM1");
#else
    EXPECT_EQ(router.chosenPortName(), "/dev/ttyS0 (COM1)");
#endif
}

TEST_F(MainFixture, PortListIsReadAgainWhenOpened)
{
    struct Growing final : PortList {
        QStringList list {"COM1", "COM2"};
        QStringList captions() override { return list; }
        void choose(int index) override { chosen = index; }
        int chosen = -1;
    } ports;
    frmQNDTMain m(rig.mod, ports, rx, dialogs, [](Tool, Dialogs&, QWidget*) { return std::unique_ptr<QDialog>(); });
    m.cboComPort->setCurrentIndex(1);
    // The reread list is matched by text, so COM2 moves from index 1 to 2 and choose receives 2.
    ports.list = QStringList {"COM1", "ttyUSB0 (USB Serial)", "COM2"};  // an adapter plugged in
    m.cboComPort->showPopup();
    m.cboComPort->hidePopup();
    EXPECT_EQ(m.cboComPort->count(), 3);
    EXPECT_EQ(m.cboComPort->currentText(), "COM2");  // the choice stays
    m.cmdLocalMonitor->click();
    EXPECT_EQ(ports.chosen, 2);
}

// Pulled out while a tool runs: one critical message over the tool names the
// port; once the tool is closed and the adapter is back, the next launch
// works without restarting.
TEST_F(MainFixture, LostPortIsToldOnceAndTheNextLaunchWorks)
{
    QWidget* messageOver = nullptr;
    boxes.onShow = [&] { messageOver = QApplication::activeModalWidget(); };
    bool pull = true;
    // Old window destroyed before the new one is built, since only one may own the port's
    // handlers.
    w.reset();  // one main window owns the port's handlers at a time
    w = std::make_unique<frmQNDTMain>(rig.mod, ports, rx, dialogs, [&](Tool t, Dialogs& given, QWidget* parent) {
        opened.push_back(
            {t, rig.nowMs(), rig.link.isOpen(), rig.link.readLength(), rig.link.receiveThreshold(), &given});
        auto d = std::make_unique<QDialog>(parent);
        QDialog* dlg = d.get();
        // First pass after launch: unplug, then run the link 100 ms so the loss is detected while
        // the tool runs.
        QTimer::singleShot(0, dlg, [&, dlg] {
            if (pull)
                rig.link.unplug();
            rig.link.runForMs(100);
            // The message (if any) comes before the tool is closed.
            QTimer::singleShot(0, dlg, [dlg] { QTimer::singleShot(0, dlg, &QDialog::accept); });
        });
        return d;
    });
    // Index 2 is the port the lost-port message names as COM3.
    w->cboComPort->setCurrentIndex(2);
    for (QPushButton* button : {w->cmdLocalScan, w->cmdLocalMonitor}) {
        SCOPED_TRACE(button->objectName().toStdString());
        rig.link.setAvailable(true);
        boxes.shown.clear();
        opened.clear();
        messageOver = nullptr;
        pull = true;
        button->click();
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Critical);
        EXPECT_EQ(boxes.shown[0].title, "Port Error");
        EXPECT_EQ(boxes.shown[0].text, "Port COM3 Was Lost.\r\nReconnect It And Start Again From The Main Window.");
        ASSERT_NE(messageOver, nullptr);
        EXPECT_NE(messageOver, w.get());  // over the tool
        EXPECT_FALSE(rig.link.isOpen());
        // The lost flag is cleared after the message, so the next click is an ordinary launch
        // attempt.
        EXPECT_FALSE(rig.mod.PortLost());

        // Not back yet: the ordinary open failure.
        button->click();
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, "Unable To Open Port");

        // Plugged back in: the tool opens and runs, and nothing more is said.
        rig.link.setAvailable(true);
        // The tool's timer no longer unplugs, so this run should end without a message.
        pull = false;
        button->click();
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_TRUE(opened.back().portOpen);
        EXPECT_EQ(boxes.shown.size(), 2u);
    }
}

TEST_F(MainFixture, AdapterBackUnderItsNameIsChosenAgain)
{
    struct Changing final : PortList {
        QStringList list {"COM1", "COM2", "ttyUSB0 (USB Serial)"};
        QStringList captions() override { return list; }
        void choose(int index) override { chosen = list.value(index); }
        QString chosen;
    } ports;
    frmQNDTMain m(rig.mod, ports, rx, dialogs, [](Tool, Dialogs&, QWidget*) { return std::unique_ptr<QDialog>(); });
    m.cboComPort->setCurrentIndex(2);
    auto reread = [&] {
        m.cboComPort->showPopup();
        m.cboComPort->hidePopup();
    };
    // The remembered adapter vanishes, and the current item falls to COM1.
    ports.list = QStringList {"COM1", "COM2"};  // pulled out
    reread();
    EXPECT_EQ(m.cboComPort->currentText(), "COM1");
    ports.list = QStringList {"COM1", "COM2", "ttyS4", "ttyUSB0 (USB Serial)"};  // back, and another port
    reread();
    // The window reselects the adapter by its name, even though it now sits at index 3.
    EXPECT_EQ(m.cboComPort->currentText(), "ttyUSB0 (USB Serial)");
    m.cmdLocalMonitor->click();
    EXPECT_EQ(ports.chosen, "ttyUSB0 (USB Serial)");
    // A choice of the technician's own replaces it.
    m.cboComPort->setCurrentIndex(1);
    reread();
    EXPECT_EQ(m.cboComPort->currentText(), "COM2");
}

// A double-click on a tool button opens the tool once, even a tool that is
// closed again at once.
TEST_F(MainFixture, ADoubleClickOpensOneTool)
{
    // Waits until the window is on screen before the double-click helper acts on its buttons.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    test::expectOneClickPerDoubleClick({w->cmdLocalMonitor, w->cmdLocalScan});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].tool, Tool::LocalMonitor);
    EXPECT_EQ(opened[1].tool, Tool::LocalScan);
}
