/*
 * These tests check the local and network monitor windows against a simulated rig. The fixture
 * feeds every byte received on the simulated link into one RxCapture, and each window reads that
 * capture to draw its last fifty completed frames. Each test pushes traffic through the rig,
 * advances simulated time with runForMs, and then calls Timer1_Timer itself, so every redraw
 * happens at a known moment. Because the capture belongs to the fixture and not to a window, a
 * window opened later still shows earlier traffic.
 */
#include "captionchecks.h"
#include "dialogs.h"
#include "inputchecks.h"
#include "monitorwindows.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "rxcapture.h"
#include "simrig.h"
#include "widgets.h"

#include <QPushButton>
#include <QRadioButton>

#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

struct Monitor : ::testing::Test {
    test::SimRig rig;
    RxCapture rx;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;  // no answers: nothing is saved or logged
    Dialogs dialogs {boxes, files};

    Monitor()
    {
        // A read length and threshold of one hand each byte to rx.take as it arrives, so the
        // capture itself must join a frame that is split across transmissions.
        rig.link.setReadLength(1);
        rig.link.setReceiveThreshold(1);
        rig.link.setReceiveHandler([this] { rx.take(rig.link.read()); });
    }
    // The label joins its lines with CRLF, so splitting gives one entry per ring slot, with slot 0
    // holding the newest frame.
    static QStringList lines(const MonitorWindow& w) { return w.lblData->text().split("\r\n"); }
    static QByteArray frame(int i) { return "[F" + QByteArray::number(i) + "]"; }
};

} // namespace

TEST_F(Monitor, ShowsFiftyLinesNewestFirst)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    EXPECT_EQ(w.windowTitle(), "Norvel Quenta Diagnostic Tool - Local Monitor");
    EXPECT_EQ(w.size(), QSize(twips(15495), twips(10875)));
    EXPECT_EQ(w.Timer1->interval(), 100);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.lblData->backColor(), colours::White);
    w.Timer1_Timer();
    // Before any traffic, all fifty slots are empty strings.
    EXPECT_EQ(lines(w), QStringList(50, QString()));

    // F1 to F51 completed (F52 has begun): F51 first, then F2 ... F50.
    for (int i = 1; i <= 52; ++i)
        rig.inst.transmit(BusChannel::Blue, frame(i), rig.clock.nowUs() + i * 5000, true);
    // Fifty-two frames spaced 5 ms apart end by 260 ms, so 400 ms lets all of them reach the
    // capture.
    rig.link.runForMs(400);
    w.Timer1_Timer();
    const QStringList l = lines(w);
    ASSERT_EQ(l.size(), 50);
    // A frame counts as complete only when the next "[" arrives. That gives 51 completed frames
    // for 50 slots, so F1 is overwritten. Slot 0 holds F51, and slots 1 to 49 run from F2 up to
    // F50.
    EXPECT_EQ(l[0], "[F51]");
    EXPECT_EQ(l[1], "[F2]");
    EXPECT_EQ(l[49], "[F50]");
    EXPECT_FALSE(w.lblData->text().contains("[F52]"));
    EXPECT_FALSE(w.lblData->text().contains("[F1]"));
}

TEST_F(Monitor, StopFreezesAndStartCatchesUp)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.inst.transmit(BusChannel::Blue, "[A][B]", rig.clock.nowUs(), true);
    rig.link.runForMs(10);
    w.Timer1_Timer();
    // "[B]" is not followed by "[", so it stays incomplete.
    EXPECT_EQ(lines(w)[0], "[A]");
    w.cmdStop->click();
    EXPECT_FALSE(w.Timer1->isActive());
    rig.inst.transmit(BusChannel::Blue, "[C][D]", rig.clock.nowUs(), true);
    rig.link.runForMs(10);
    // The capture keeps receiving while the window is stopped, but nothing is redrawn.
    EXPECT_EQ(lines(w)[0], "[A]");
    w.cmdStart->click();
    EXPECT_TRUE(w.Timer1->isActive());
    w.Timer1_Timer();
    // The first redraw after Start shows "[C]", which was captured while stopped; "[D]" is still
    // open.
    EXPECT_EQ(lines(w)[0], "[C]");
    // "Start" while running leaves the timer alone: restarting it would put
    // the next redraw off with every click.
    w.Timer1->start();
    QTest::qSleep(50);
    w.cmdStart->click();
    // The interval is 100 ms and 50 ms have passed, so about 50 ms remain. A restarted timer would
    // report close to 100.
    EXPECT_LE(w.Timer1->remainingTime(), 80);
}

TEST_F(Monitor, NetworkMonitorSwitchesTheBusAndClearsNothing)
{
    rig.link.setDtr(true);
    frmQNDTNetworkMonitor w(rig.mod, rx, dialogs);
    EXPECT_EQ(w.windowTitle(), "Norvel Quenta Diagnostic Tool - Network Monitor");
    // In the DTR log that follows, DTR goes high when Brown is chosen and low when Blue is chosen.
    EXPECT_FALSE(rig.link.dtr());  // the Blue channel at load
    EXPECT_TRUE(w.optChan[0]->isChecked());
    EXPECT_EQ(w.optChan[0]->text(), "Blue Channel (Pallix Devices)");
    EXPECT_EQ(w.optChan[1]->text(), "Brown Channel (Panels)");
    rig.link.dtrLog.clear();

    rig.inst.addMaster(BusChannel::Blue, 20, {"[D]"});
    rig.inst.addMaster(BusChannel::Brown, 20, {"[P]"}, 10000);
    rig.link.runForMs(100);
    w.optChan[1]->click();
    rig.link.runForMs(100);
    w.optChan[0]->click();
    rig.link.runForMs(45);
    ASSERT_EQ(rig.link.dtrLog.size(), 2u);
    EXPECT_TRUE(rig.link.dtrLog[0].second);
    EXPECT_FALSE(rig.link.dtrLog[1].second);

    w.Timer1_Timer();
    const QStringList l = lines(w);
    // Only the chosen bus was heard, and the ring holds both in order.
    QStringList heard;
    // Slots 1 to 49 run from oldest to newer, and slot 0 is newest, so appending it last gives
    // arrival order.
    for (int k = 1; k < 50; ++k)
        if (!l[k].isEmpty())
            heard << l[k];
    heard << l[0];
    EXPECT_EQ(heard.count("[D]") + heard.count("[P]"), heard.size());
    const int firstP = int(heard.indexOf("[P]"));
    const int lastP = int(heard.lastIndexOf("[P]"));
    ASSERT_GE(firstP, 0);
    // All Brown frames form one unbroken run, with no Blue frame inside it, because only one bus
    // is heard at a time.
    EXPECT_EQ(heard.mid(firstP, lastP - firstP + 1).count("[D]"), 0);
    EXPECT_EQ(heard.mid(lastP + 1).count("[D]"), 2);
    EXPECT_GE(heard.mid(0, firstP).count("[D]"), 4);
}

TEST_F(Monitor, BinaryNoiseIsShownNotParsed)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    // The explicit length of 5 keeps the embedded zero byte, which would otherwise end the string.
    // The trailing "[" completes the frame.
    rig.inst.transmit(BusChannel::Blue, QByteArray("[\xFF\x00\x7F]", 5) + "[", rig.clock.nowUs(), true);
    rig.link.runForMs(10);
    w.Timer1_Timer();
    // The shown line has five characters: both brackets and the three raw bytes.
    EXPECT_EQ(lines(w)[0].size(), 5);
}

TEST_F(Monitor, OpenedAgainFirstShowsWhatWasCapturedBefore)
{
    {
        // This window is destroyed at the end of the scope, but rx lives on in the fixture.
        frmQNDTLocalMonitor first(rig.mod, rx, dialogs);
        rig.inst.transmit(BusChannel::Blue, "[X][Y][", rig.clock.nowUs(), true);
        rig.link.runForMs(10);
    }
    frmQNDTNetworkMonitor again(rig.mod, rx, dialogs);
    again.Timer1_Timer();
    // "[Y]" is the newest slot and "[X]" wraps round to the last line.
    EXPECT_EQ(lines(again)[0], "[Y]");
    EXPECT_EQ(lines(again)[49], "[X]");
}

TEST_F(Monitor, LostPortStopsTheRedrawAndKeepsTheList)
{
    frmQNDTLocalMonitor w(rig.mod, rx, dialogs);
    rig.inst.transmit(BusChannel::Blue, "[A][B][C", rig.clock.nowUs(), true);
    rig.link.runForMs(10);
    rig.link.unplug();
    rig.inst.transmit(BusChannel::Blue, "][D]", rig.clock.nowUs(), true);
    rig.link.runForMs(10);
    w.Timer1_Timer();
    EXPECT_FALSE(w.Timer1->isActive());
    const QStringList l = lines(w);
    EXPECT_EQ(l[0], "[B]");
    EXPECT_EQ(l[49], "[A]");
    // "[C" is never completed because "][D]" is sent after the unplug and is not heard.
    EXPECT_EQ(rx.RxFrame, "[C");  // nothing heard after the pull
}

// Neither monitor has a default button or closes on Escape; a double-click
// on any of their buttons and boxes is one click.
TEST_F(Monitor, KeysAndDoubleClicksAsInEveryToolWindow)
{
    frmQNDTLocalMonitor local(rig.mod, rx, dialogs);
    frmQNDTNetworkMonitor network(rig.mod, rx, dialogs);
    for (MonitorWindow* w : std::initializer_list<MonitorWindow*> {&local, &network}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Clearing the captions for each window means the count below covers only this window.
        files.captions.clear();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        test::expectKeysWithoutMeaning(w);
        test::expectSpaceClicks(w->cmdStop);
        EXPECT_FALSE(w->Timer1->isActive());
        test::expectOneClickPerDoubleClick(test::clickables(w));
        EXPECT_EQ(files.captions.size(), 2);  // Save and Log, once each
        EXPECT_TRUE(w->chkDetails->isChecked());
        w->hide();
    }
}

// Every caption of both monitors fits its control.
TEST_F(Monitor, EveryCaptionFits)
{
    frmQNDTLocalMonitor local(rig.mod, rx, dialogs);
    frmQNDTNetworkMonitor network(rig.mod, rx, dialogs);
    // An empty list means every caption fits.
    EXPECT_EQ(test::captionsThatDoNotFit(&local), std::vector<std::string> {});
    EXPECT_EQ(test::captionsThatDoNotFit(&network), std::vector<std::string> {});
}
