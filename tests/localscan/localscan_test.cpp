#include "demo.h"
#include "frmQNDTLocalScan.h"
#include "scanwindowtest.h"
#include "simrig.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

struct LocalScan : test::ScanWindowTest<frmQNDTLocalScan> {
    // One device of each kind at 01, each on view once the scan runs.
    void addOneOfEach()
    {
        rig.inst.add<sim::SimStation>(1);
        rig.inst.add<sim::SimDimmer>(1);
        rig.inst.add<sim::SimMotor>(1);
        rig.inst.add<sim::SimRelayDevice>(1);
    }
    void startWithOneOfEachOnView()
    {
        w->cmdStop->click();
        for (QComboBox* picker : {w->cboPXNode, w->cboDONode, w->cboMONode, w->cboRRNode})
            choose(picker, 1);
    }
};

// A station that notes the colours of the list while it is being probed.
class WatchedStation final : public sim::SimDevice {
public:
    WatchedStation(int node, std::function<void()> onProbe)
        : SimDevice(BusChannel::Blue), node_(node), onProbe_(std::move(onProbe)) {}

protected:
    std::optional<Answer> answer(const QByteArray& frame) override
    {
        const auto f = sim::parseDeviceFrame(frame);
        if (!f || f->deviceClass != '2' || f->node != node_)
            return std::nullopt;
        onProbe_();
        return Answer {sim::deviceReply("0000"), Dialect::Device};
    }

private:
    int node_;
    std::function<void()> onProbe_;
};

const QByteArray Full = "FF00FF00FF00FF00";
const QByteArray NoMotor = "0000000000000000";

} // namespace

TEST_F(LocalScan, WindowAsLoaded)
{
    w = std::make_unique<frmQNDTLocalScan>(rig.mod, dialogs);
    EXPECT_EQ(w->windowTitle(), "Norvel Quenta Diagnostic Tool - Local Scan");
    EXPECT_EQ(w->size(), QSize(twips(8775), twips(10095)));
    EXPECT_EQ(w->cmdStop->text(), "Start");
    EXPECT_FALSE(w->cmdClearTotals->isEnabled());
    EXPECT_TRUE(w->cmdFindLocal->isEnabled());
    EXPECT_EQ(w->lblCycleCount->backColor(), colours::Cyan);
    for (QGroupBox* f : {w->frmPXStatus, w->frmDO, w->frmMO, w->frmRR})
        EXPECT_TRUE(f->isHidden());
    EXPECT_EQ(w->frmPXDevices->title(), "Pallix Devices");
    EXPECT_EQ(w->frmRemoteRelays->title(), "Relay Devices");
    ASSERT_EQ(w->lblPXNode.size(), 64u);
    ASSERT_EQ(w->lblDimNode.size(), 16u);
    ASSERT_EQ(w->lblMtrNode.size(), 8u);
    ASSERT_EQ(w->lblRRComError.size(), 16u);
    // Four columns of sixteen, addresses running down each column.
    EXPECT_EQ(w->lblPXNode[63]->text(), "40");
    EXPECT_EQ(w->lblPXNode[63]->pos(), QPoint(twips(240 + 720 * 3), twips(360 + 195 * 15)));
    EXPECT_EQ(w->lblPXComError[16]->pos(), QPoint(twips(480 + 720), twips(360)));
    EXPECT_EQ(w->lblDimNode[15]->text(), "10");
    EXPECT_EQ(w->lblDimNode[15]->pos(), QPoint(twips(480), twips(360 + 195 * 15)));
    EXPECT_EQ(w->lblRRComError[0]->text(), "---");
    EXPECT_EQ(w->lblPXNode[5]->backColor(), colours::Grey);
    EXPECT_EQ(w->findChild<QNLabel*>("lblPXNode(17)"), w->lblPXNode[17]);
    EXPECT_EQ(w->cboPXNode->count(), 65);
    EXPECT_EQ(w->cboPXNode->itemText(64), "Pallix: 40");
    EXPECT_EQ(w->cboMONode->itemText(8), "Device: 08");
    EXPECT_EQ(w->cboRRNode->currentText(), "Select Node");
    EXPECT_EQ(w->frmOnOff->pos(), w->frmOn->pos());
    EXPECT_EQ(w->frmPC->pos(), w->frmOn->pos());
    EXPECT_EQ(w->cmdMOCmd[3]->text(), "Out 2 Neg 1Sec");
    EXPECT_EQ(w->cmdRRCmd[4]->text(), "Off");
    EXPECT_EQ(w->cmdRRCmd[5]->text(), "On");
    EXPECT_EQ(w->lblOnOffInput[7]->text(), "4 Off");
    EXPECT_TRUE(w->optPXType[0]->isChecked());
    for (QCheckBox* c : w->chkOnPilot)
        EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(w->Timer1->interval(), 10);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(rig.link.writeLog.empty());  // nothing is sent before activation
}

TEST_F(LocalScan, DiscoveryWithNothingConnected)
{
    open();
    const auto frames = since(0);
    ASSERT_EQ(frames.size(), 104u);
    EXPECT_EQ(frames[0], DeviceRequest('2', 1, '7', "FF"));
    EXPECT_EQ(frames[63], DeviceRequest('2', 64, '7', "FF"));
    EXPECT_EQ(frames[64], DeviceRequest('A', 1, '5', Full));
    EXPECT_EQ(frames[79], DeviceRequest('A', 16, '5', Full));
    EXPECT_EQ(frames[80], DeviceRequest('B', 1, '4', NoMotor));
    EXPECT_EQ(frames[88], DeviceRequest('9', 1, '5', "00"));
    EXPECT_EQ(frames[103], DeviceRequest('9', 16, '5', "00"));
    EXPECT_EQ(rig.nowMs(), 104 * 25);
    for (auto* list : {&w->lblPXNode, &w->lblDimNode, &w->lblMtrNode, &w->lblRRNode})
        for (QNLabel* l : *list)
            EXPECT_EQ(l->backColor(), colours::Grey) << l->objectName().toStdString();
    for (auto* list : {&w->lblPXComError, &w->lblDimComError, &w->lblMtrComError, &w->lblRRComError})
        for (QNLabel* l : *list) {
            EXPECT_EQ(l->backColor(), colours::Grey);
            EXPECT_EQ(l->text(), "0");
        }
    for (QComboBox* c : {w->cboPXNode, w->cboDONode, w->cboMONode, w->cboRRNode})
        EXPECT_EQ(c->currentText(), "Select Node");
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 0");
}

TEST_F(LocalScan, DiscoveryOfAMixedInstallation)
{
    rig.inst.add<sim::SimStation>(1);
    // While station 05 is probed its label is cyan, and 04 is already grey.
    QColor probing, before;
    rig.inst.add<WatchedStation>(5, [&] {
        probing = w->lblPXNode[4]->backColor();
        before = w->lblPXNode[3]->backColor();
    });
    rig.inst.add<sim::SimStation>(64);
    rig.inst.add<sim::SimDimmer>(16);
    rig.inst.add<sim::SimMotor>(8);
    rig.inst.add<sim::SimRelayDevice>(2);
    open();
    EXPECT_EQ(probing, colours::Cyan);
    EXPECT_EQ(before, colours::Grey);
    const std::pair<QNLabel*, bool> expected[] = {
        {w->lblPXNode[0], true},   {w->lblPXNode[4], true},  {w->lblPXNode[63], true}, {w->lblPXNode[1], false},
        {w->lblDimNode[15], true}, {w->lblDimNode[0], false}, {w->lblMtrNode[7], true}, {w->lblRRNode[1], true},
        {w->lblRRNode[0], false},
    };
    for (const auto& [label, found] : expected)
        EXPECT_EQ(label->backColor(), found ? colours::White : colours::Grey) << label->objectName().toStdString();
    EXPECT_EQ(w->PXFound[63], -1);
    EXPECT_EQ(w->PXFound[62], 0);
    EXPECT_EQ(w->DimFound[15], -1);
    EXPECT_EQ(w->MtrFound[7], -1);
    EXPECT_EQ(w->RRFound[1], -1);
    EXPECT_EQ(w->lblPXNode[63]->text(), "40");
    // Found devices' error labels were grey at the clearing, before discovery.
    EXPECT_EQ(w->lblPXComError[0]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPXComError[0]->text(), "0");
}

TEST_F(LocalScan, CycleSendsOneTransactionPerFoundDeviceInOrder)
{
    auto& s2 = rig.inst.add<sim::SimStation>(2);
    auto& s9 = rig.inst.add<sim::SimStation>(9);
    auto& dim = rig.inst.add<sim::SimDimmer>(3);
    auto& dim2 = rig.inst.add<sim::SimDimmer>(4);
    auto& mtr = rig.inst.add<sim::SimMotor>(1);
    auto& rly = rig.inst.add<sim::SimRelayDevice>(16);
    open();

    w->cmdStop->click();
    choose(w->cboPXNode, 9);
    w->chkOnPilot[0]->setChecked(false);
    w->chkOnPilot[7]->setChecked(false);
    choose(w->cboDONode, 3);
    w->vsDO[0]->setValue(255);
    w->vsDO[2]->setValue(55);
    const auto m = mark();
    tick();
    const std::vector<QByteArray> expected = {
        DeviceRequest('2', 2, '7', "FF"),
        DeviceRequest('2', 9, '7', "7E"),
        DeviceRequest('A', 3, '5', "0000FF00C800FF00"),
        DeviceRequest('A', 4, '5', Full),
        DeviceRequest('B', 1, '4', NoMotor),
        DeviceRequest('9', 16, '5', "00"),
    };
    EXPECT_EQ(since(m), expected);
    EXPECT_EQ(s2.pilots, 255);
    EXPECT_EQ(s9.pilots, 0x7E);
    EXPECT_EQ(dim.levels, (std::array<int, 4> {0, 255, 200, 255}));
    EXPECT_EQ(dim2.levels, (std::array<int, 4> {255, 255, 255, 255}));
    EXPECT_EQ(mtr.commands.size(), 2u);
    EXPECT_EQ(rly.commands, (std::vector<int> {0, 0}));
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 1");
    EXPECT_EQ(w->lblPXConnection->text(), "Connected");
    EXPECT_EQ(w->lblPXConnection->backColor(), colours::LightGreen);
    EXPECT_EQ(w->lblDOConnection->text(), "Connected");

    // The on/off and photocell panels take their pilots from the four boxes.
    w->optPXType[2]->click();
    w->chkOnOffPilot[1]->setChecked(false);
    tick();
    EXPECT_EQ(s9.pilots, 0x0D);
    EXPECT_FALSE(w->frmOn->isVisibleTo(w->frmPXStatus));
    EXPECT_TRUE(w->frmPC->isVisibleTo(w->frmPXStatus));
}

TEST_F(LocalScan, NothingFoundCountsCyclesWithoutBusTime)
{
    open();
    w->cmdStop->click();
    const auto m = mark();
    const auto t = rig.nowMs();
    tick(3);
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 3");
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(rig.nowMs(), t);
}

TEST_F(LocalScan, CycleCountFormatAndLimit)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    open();
    w->cmdStop->click();
    w->CycleCount = 1233;
    tick();
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 1,234");
    w->CycleCount = 99999999;
    tick();
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 100,000,000");
    rig.inst.add<sim::SimStation>(1);
    w->cmdStop->click();
    QTest::mouseClick(w->lblPXNode[0], Qt::LeftButton);  // add the station by hand
    w->cmdStop->click();
    const auto m = mark();
    tick(2);
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(w->CycleCount, 100000000);
    // Stop, clear, start: polling resumes.
    w->cmdStop->click();
    w->cmdClearTotals->click();
    w->cmdStop->click();
    tick();
    EXPECT_EQ(since(m).size(), 1u);
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 1");
    // Groups of three whatever grouping the locale prefers, with its own separator.
    const std::pair<QLocale, QString> locales[] = {
        {QLocale(QLocale::English, QLocale::India), "Cycle: 100,000,000"},
        {QLocale(QLocale::German, QLocale::Germany), "Cycle: 100.000.000"},
    };
    for (const auto& [locale, text] : locales) {
        QLocale::setDefault(locale);
        w->CycleCount = 99999999;
        tick();
        EXPECT_EQ(w->lblCycleCount->text(), text) << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(LocalScan, ErrorLabelTransitions)
{
    auto& st = rig.inst.add<sim::SimStation>(7);
    open();
    w->cmdStop->click();
    QNLabel* err = w->lblPXComError[6];
    tick();
    EXPECT_EQ(err->backColor(), colours::Green);
    EXPECT_EQ(err->text(), "0");
    st.faults.mute = true;
    tick();
    EXPECT_EQ(err->backColor(), colours::Red);
    EXPECT_EQ(err->text(), "1");
    st.faults.mute = false;
    tick();
    EXPECT_EQ(err->backColor(), colours::Yellow);
    EXPECT_EQ(err->text(), "1");
    w->cmdStop->click();
    w->cmdClearTotals->click();
    EXPECT_EQ(err->backColor(), colours::Green);
    EXPECT_EQ(err->text(), "0");
    EXPECT_EQ(w->lblPXComError[5]->backColor(), colours::Grey);  // not found

    w->cmdStop->click();
    st.faults.absent = true;
    tick(99);
    EXPECT_EQ(err->text(), "99");
    tick();
    EXPECT_EQ(err->text(), ">99");
    tick(5);
    EXPECT_EQ(err->text(), ">99");
    EXPECT_EQ(w->PXComErr[6], 105);
    // The count stops at its limit instead of wrapping.
    w->PXComErr[6] = 32766;
    tick(3);
    EXPECT_EQ(w->PXComErr[6], 32767);
    EXPECT_EQ(err->text(), ">99");
}

TEST_F(LocalScan, SelectedDeviceConnectionAndViews)
{
    auto& st = rig.inst.add<sim::SimStation>(3);
    auto& rly = rig.inst.add<sim::SimRelayDevice>(1);
    rly.state = 5;
    st.data1 = 17;
    st.data2 = 0x01;
    open();
    w->cmdStop->click();
    EXPECT_EQ(w->lblPXConnection->backColor(), colours::LightGrey);
    choose(w->cboPXNode, 3);
    choose(w->cboRRNode, 1);
    EXPECT_TRUE(w->frmOn->isVisibleTo(w->frmPXStatus));
    EXPECT_TRUE(w->lblRRStatus[0]->isVisibleTo(w->frmRR));
    tick();
    // Input byte 1: input 1 and "1 On" white, everything else grey.
    for (int j = 0; j < 8; ++j) {
        const QColor c = j == 0 ? colours::White : colours::Grey;
        EXPECT_EQ(w->lblOnInput[std::size_t(j)]->backColor(), c) << j;
        EXPECT_EQ(w->lblOnOffInput[std::size_t(j)]->backColor(), c) << j;
    }
    EXPECT_EQ(w->lbl02SecLevel->text(), "17/255");
    EXPECT_EQ(w->lbl30SecLevel->text(), "1/255");
    // Relay state 5: relays 1 and 3 on.
    for (int j = 0; j < 4; ++j) {
        const bool on = j == 0 || j == 2;
        QNLabel* l = w->lblRRStatus[std::size_t(j)];
        EXPECT_EQ(l->text(), QStringLiteral("Relay %1 %2").arg(j + 1).arg(on ? "On" : "Off"));
        EXPECT_EQ(l->backColor(), on ? colours::White : colours::Black);
        EXPECT_EQ(l->foreColor(), on ? colours::Black : colours::White);
    }
    // A failed poll changes only the connection label.
    st.faults.mute = true;
    st.data2 = 0x80;
    tick();
    EXPECT_EQ(w->lblPXConnection->text(), "No Response");
    EXPECT_EQ(w->lblPXConnection->backColor(), colours::LightRed);
    EXPECT_EQ(w->lblOnInput[0]->backColor(), colours::White);
}

TEST_F(LocalScan, PilotScrollBarSetsTheBoxes)
{
    auto& st = rig.inst.add<sim::SimStation>(1);
    open();
    w->vsPilot->setValue(100);  // v = 155: pilots 1, 2, 4, 5, 8
    const bool expected[8] = {true, true, false, true, true, false, false, true};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(w->chkOnPilot[std::size_t(j)]->isChecked(), expected[j]) << j;
    w->cmdStop->click();
    choose(w->cboPXNode, 1);
    tick();
    EXPECT_EQ(st.pilots, 155);
    w->vsPilot->setValue(255);
    tick();
    EXPECT_EQ(st.pilots, 0);
}

TEST_F(LocalScan, MotorAndRelayCommandsGoOutOnce)
{
    auto& m1 = rig.inst.add<sim::SimMotor>(1);
    auto& m2 = rig.inst.add<sim::SimMotor>(2);
    auto& r1 = rig.inst.add<sim::SimRelayDevice>(1);
    open();
    w->cmdStop->click();
    choose(w->cboMONode, 1);
    choose(w->cboRRNode, 1);
    w->cmdMOCmd[3]->click();  // "Out 2 Neg 1Sec"
    w->cmdRRCmd[5]->click();  // relay 3 on: mask 32...
    w->cmdRRCmd[0]->click();  // ...replaced by relay 1 off: mask 1
    EXPECT_EQ(w->PendingRRCmd, 1);
    m1.commands.clear();
    r1.commands.clear();
    tick();
    ASSERT_EQ(m1.commands.size(), 1u);
    EXPECT_EQ(m1.commands[0], (std::array<int, 4> {0, 8202, 0, 0}));
    EXPECT_EQ(r1.commands, std::vector<int> {1});
    tick();
    EXPECT_EQ(m1.commands[1], (std::array<int, 4> {0, 0, 0, 0}));
    EXPECT_EQ(r1.commands.back(), 0);

    // Sent once even when the poll fails.
    m1.faults.mute = true;
    w->cmdMOCmd[0]->click();
    tick();
    EXPECT_EQ(m1.commands.back(), (std::array<int, 4> {4106, 0, 0, 0}));
    EXPECT_EQ(w->lblMOConnection->text(), "No Response");
    tick();
    EXPECT_EQ(m1.commands.back(), (std::array<int, 4> {0, 0, 0, 0}));

    // Queued, then the picker moves: the new device gets it.
    w->cmdMOCmd[6]->click();
    choose(w->cboMONode, 0);
    tick();
    EXPECT_EQ(m2.commands.back(), (std::array<int, 4> {0, 0, 0, 0}));
    choose(w->cboMONode, 2);
    tick();
    EXPECT_EQ(m2.commands.back(), (std::array<int, 4> {0, 0, 0, 4106}));
}

TEST_F(LocalScan, StartStopAndNodeLabelClicks)
{
    rig.inst.add<sim::SimStation>(1);
    rig.inst.add<sim::SimStation>(2);
    open();
    EXPECT_FALSE(w->cmdClearTotals->isEnabled());
    w->cmdStop->click();
    EXPECT_EQ(w->cmdStop->text(), "Stop");
    EXPECT_FALSE(w->cmdClearTotals->isEnabled());
    EXPECT_FALSE(w->cmdFindLocal->isEnabled());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_FALSE(w->frmPXStatus->isHidden());

    // Running: a click on a found station selects it; on a missing one, nothing.
    QTest::mouseClick(w->lblPXNode[1], Qt::LeftButton);
    EXPECT_EQ(w->cboPXNode->currentIndex(), 2);
    EXPECT_TRUE(w->optPXType[0]->isVisibleTo(w->frmPXStatus));
    QTest::mouseClick(w->lblPXNode[9], Qt::LeftButton);
    EXPECT_EQ(w->cboPXNode->currentIndex(), 2);
    EXPECT_EQ(w->PXFound[9], 0);

    w->cmdStop->click();
    EXPECT_EQ(w->cmdStop->text(), "Start");
    EXPECT_TRUE(w->cmdClearTotals->isEnabled());
    EXPECT_TRUE(w->cmdFindLocal->isEnabled());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->frmPXStatus->isHidden());

    // Stopped: clicks toggle the found flag; the error label stays.
    QTest::mouseClick(w->lblPXNode[1], Qt::LeftButton);
    EXPECT_EQ(w->PXFound[1], 0);
    EXPECT_EQ(w->lblPXNode[1]->backColor(), colours::Grey);
    QTest::mouseClick(w->lblPXNode[9], Qt::LeftButton);
    EXPECT_EQ(w->PXFound[9], -1);
    EXPECT_EQ(w->lblPXNode[9]->backColor(), colours::White);
    EXPECT_EQ(w->lblPXComError[9]->backColor(), colours::Grey);
    // The other lists answer clicks on their own labels.
    QTest::mouseClick(w->lblDimNode[15], Qt::LeftButton);
    QTest::mouseClick(w->lblMtrNode[7], Qt::LeftButton);
    QTest::mouseClick(w->lblRRNode[0], Qt::LeftButton);
    EXPECT_EQ(w->DimFound[15], -1);
    EXPECT_EQ(w->MtrFound[7], -1);
    EXPECT_EQ(w->RRFound[0], -1);
    QTest::mouseClick(w->lblMtrNode[7], Qt::LeftButton);
    EXPECT_EQ(w->MtrFound[7], 0);
    EXPECT_EQ(w->lblMtrNode[7]->backColor(), colours::Grey);
    QTest::mouseClick(w->lblDimNode[15], Qt::LeftButton);
    QTest::mouseClick(w->lblRRNode[0], Qt::LeftButton);
    // Starting drops the selection of a station no longer in the scan.
    w->cmdStop->click();
    EXPECT_EQ(w->cboPXNode->currentIndex(), 0);
    EXPECT_FALSE(w->optPXType[0]->isVisibleTo(w->frmPXStatus));
    const auto m = mark();
    tick();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {DeviceRequest('2', 1, '7', "FF"), DeviceRequest('2', 10, '7', "FF")}));
    EXPECT_EQ(w->lblPXComError[9]->text(), "1");
}

TEST_F(LocalScan, RescanResetsPickersAndKeepsCounts)
{
    auto& gone = rig.inst.add<sim::SimStation>(4);
    rig.inst.add<sim::SimDimmer>(1);
    open();
    w->cmdStop->click();
    choose(w->cboPXNode, 4);
    choose(w->cboDONode, 1);
    gone.faults.mute = true;
    tick(2);
    w->cmdStop->click();
    gone.faults.absent = true;
    w->cmdFindLocal->click();
    EXPECT_EQ(w->cboPXNode->currentIndex(), 0);
    EXPECT_EQ(w->cboDONode->currentIndex(), 0);
    EXPECT_EQ(w->PXFound[3], 0);
    EXPECT_EQ(w->lblPXNode[3]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPXComError[3]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPXComError[3]->text(), "2");
    EXPECT_EQ(w->DimFound[0], -1);
    EXPECT_EQ(w->lblDimComError[0]->backColor(), colours::Green);
}

TEST_F(LocalScan, FindsTheDemonstrationInstallation)
{
    sim::buildDemonstration(rig.inst);
    rig.clock.advanceMs(5000);
    open();
    std::vector<int> stations;
    for (int i = 0; i < 64; ++i)
        if (w->PXFound[std::size_t(i)])
            stations.push_back(i + 1);
    EXPECT_EQ(stations, (std::vector<int> {0x01, 0x02, 0x03, 0x05, 0x10, 0x20, 0x21, 0x40}));
    EXPECT_TRUE(w->DimFound[0] && w->DimFound[1] && w->MtrFound[0] && w->RRFound[0] && w->RRFound[1]);
    // The walking input of station 01 shows in its view.
    w->cmdStop->click();
    choose(w->cboPXNode, 1);
    const auto lit = [this] {
        QString s;
        for (QNLabel* l : w->lblOnInput)
            s += l->backColor() == colours::White ? '1' : '0';
        return s;
    };
    tick();
    const QString before = lit();
    EXPECT_EQ(before.count('1'), 1);
    rig.clock.advanceMs(2000);
    tick();
    EXPECT_NE(lit(), before);
    EXPECT_EQ(lit().count('1'), 1);
    EXPECT_EQ(w->lblPXConnection->text(), "Connected");
}

TEST_F(LocalScan, LostPortDuringDiscoveryLeavesTheRestUnprobed)
{
    rig.inst.add<sim::SimStation>(1);
    rig.inst.add<sim::SimStation>(3);
    // During the probe of station 03: 01 answers in 6.7 ms, 02 takes its 25 ms.
    rig.link.unplugAt(6700 + 25000 + 3000);
    open();
    EXPECT_EQ(since(0).size(), 3u);
    EXPECT_EQ(w->lblPXNode[0]->backColor(), colours::White);
    EXPECT_EQ(w->lblPXNode[2]->backColor(), colours::Grey);  // back from cyan
    EXPECT_EQ(w->PXFound[2], 0);
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 0");
}

// A station gone for a long weekend: its count climbs poll by poll on the
// virtual clock (about 14 minutes of bus time) and stops at its limit.
TEST_F(LocalScan, ErrorCountClimbsToItsLimitAndStops)
{
    auto& st = rig.inst.add<sim::SimStation>(4);
    open();
    w->cmdStop->click();
    st.faults.absent = true;
    tick(32767 + 50);
    EXPECT_EQ(w->PXComErr[3], 32767);
    EXPECT_EQ(w->lblPXComError[3]->text(), ">99");
    EXPECT_EQ(w->lblPXComError[3]->backColor(), colours::Red);
    EXPECT_EQ(w->CycleCount, 32767 + 50);
}

// What each fault of a device, of the bus and of the port does to a running
// scan: a healthy neighbour polled right after shows what spills over.
TEST_F(LocalScan, FaultMatrix)
{
    struct Case {
        const char* fault;
        std::function<void(sim::SimDevice&)> set;
        int faultyErrors;   // after three cycles
        int neighbourErrors;
        bool scanning;
    } cases[] = {
        {"none", [](sim::SimDevice&) {}, 0, 0, true},
        {"absent", [](sim::SimDevice& d) { d.faults.absent = true; }, 3, 0, true},
        {"mute", [](sim::SimDevice& d) { d.faults.mute = true; }, 3, 0, true},
        // Answers 30 ms after its turnaround: too late, and its reply lands
        // after the neighbour's; the next cycle's flush takes it away.
        {"late", [](sim::SimDevice& d) { d.faults.late = true; }, 3, 0, true},
        {"bad checksum", [](sim::SimDevice& d) { d.faults.badChecksum = true; }, 3, 0, true},
        // The read follows the eighth character at once, so the device
        // passes; its extra characters arrive while the neighbour's request
        // is still on the wire, so they are no part of its reply.
        {"extra characters", [](sim::SimDevice& d) { d.faults.extraChars = true; }, 0, 0, true},
        // Through an adapter that hands over whole replies both are read
        // together and the device itself fails.
        {"extra characters, buffered", [](sim::SimDevice& d) { d.faults.extraChars = d.burst = true; }, 3, 0, true},
        // Three bytes before the reply: the first eight characters fail; the
        // last three arrive while the neighbour's request is on the wire.
        {"noise", [](sim::SimDevice& d) { d.faults.noise = true; }, 3, 0, true},
        // A master polling every 10 ms: its frames and its device's replies
        // land in the tool's windows.
        {"another master", [this](sim::SimDevice&) {
             rig.inst.addMaster(BusChannel::Blue, 10, {DeviceRequest('2', 1, '7', "FF")}, rig.clock.nowUs());
         }, 3, 3, true},
        {"port lost", [this](sim::SimDevice&) { rig.link.unplug(); }, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        rig.inst.masters().clear();
        rig.link.runForMs(1000);  // whatever the last case left on the wire arrives
        rig.link.close();
        rig.link.setAvailable(true);
        rig.link.open();
        rig.inst.add<sim::SimStation>(1);
        rig.inst.add<sim::SimStation>(2);
        open();
        ASSERT_EQ(w->PXFound[0], -1);
        ASSERT_EQ(w->PXFound[1], -1);
        w->cmdStop->click();
        c.set(*rig.inst.devices()[rig.inst.devices().size() - 2]);
        for (int i = 0; i < 3 && w->Timer1->isActive(); ++i) {
            w->Timer1_Timer();
            rig.clock.advanceMs(10);  // the cycle timer's interval
        }
        EXPECT_EQ(w->PXComErr[0], c.faultyErrors);
        EXPECT_EQ(w->PXComErr[1], c.neighbourErrors);
        EXPECT_EQ(w->Scanning, c.scanning);
        for (const auto& d : rig.inst.devices())
            d->faults.absent = true;  // the next case brings its own
    }
}

// A device chosen while out of the scan and added to it while stopped shows
// its controls at the next Start, as every device in the scan on view does.
TEST_F(LocalScan, ADeviceAddedWhileStoppedShowsItsViewAtStart)
{
    addOneOfEach();
    open();
    const std::vector<QNLabel*> first {w->lblPXNode[0], w->lblDimNode[0], w->lblMtrNode[0], w->lblRRNode[0]};
    for (QNLabel* l : first)  // all four left out
        QTest::mouseClick(l, Qt::LeftButton);
    startWithOneOfEachOnView();
    EXPECT_TRUE(w->lblPXConnection->isHidden());
    EXPECT_TRUE(w->vsDO[0]->isHidden());
    EXPECT_TRUE(w->cmdMOCmd[0]->isHidden());
    EXPECT_TRUE(w->cmdRRCmd[0]->isHidden());
    w->cmdStop->click();
    for (QNLabel* l : first)  // all four back in
        QTest::mouseClick(l, Qt::LeftButton);
    w->cmdStop->click();
    tick();
    for (QNLabel* c : {w->lblPXConnection, w->lblDOConnection, w->lblMOConnection, w->lblRRConnection}) {
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
        EXPECT_EQ(c->text(), "Connected") << c->objectName().toStdString();
    }
    EXPECT_TRUE(w->frmOn->isVisible());
    EXPECT_TRUE(w->vsDO[3]->isVisible());
    EXPECT_TRUE(w->cmdMOCmd[7]->isVisible());
    EXPECT_TRUE(w->lblRRStatus[3]->isVisible());
    EXPECT_TRUE(w->cmdRRCmd[7]->isVisible());
}

// Another device put on view shows its connection, inputs, levels and relay
// states as unknown until its own first reply: nothing of the previous
// device is taken for it. The same device chosen again keeps what it showed.
TEST_F(LocalScan, ADeviceNewlyOnViewIsUnknownUntilItAnswers)
{
    addOneOfEach();
    rig.inst.add<sim::SimStation>(2);
    rig.inst.add<sim::SimDimmer>(2);
    rig.inst.add<sim::SimMotor>(2);
    rig.inst.add<sim::SimRelayDevice>(2).state = 0x02;
    open();
    startWithOneOfEachOnView();
    tick();
    ASSERT_EQ(w->lblRRStatus[0]->text(), "Relay 1 Off");
    ASSERT_EQ(w->lbl02SecLevel->text(), "0/255");

    for (QComboBox* picker : {w->cboPXNode, w->cboDONode, w->cboMONode, w->cboRRNode})
        choose(picker, 2);
    std::vector<QNLabel*> unknown {w->lblPXConnection, w->lblDOConnection, w->lblMOConnection, w->lblRRConnection};
    unknown.insert(unknown.end(), w->lblOnInput.begin(), w->lblOnInput.end());
    unknown.insert(unknown.end(), w->lblOnOffInput.begin(), w->lblOnOffInput.end());
    unknown.insert(unknown.end(), w->lblRRStatus.begin(), w->lblRRStatus.end());
    for (QNLabel* l : unknown) {
        EXPECT_EQ(l->backColor(), colours::LightGrey) << l->objectName().toStdString();
        EXPECT_EQ(l->foreColor(), colours::Black) << l->objectName().toStdString();
    }
    for (QNLabel* l : {w->lblPXConnection, w->lblDOConnection, w->lblMOConnection, w->lblRRConnection,
                       w->lbl02SecLevel, w->lbl30SecLevel})
        EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
    EXPECT_EQ(w->lblRRStatus[0]->text(), "Relay 1");
    EXPECT_EQ(w->lblOnOffInput[1]->text(), "1 Off");

    tick();
    EXPECT_EQ(w->lblRRStatus[1]->text(), "Relay 2 On");
    EXPECT_EQ(w->lblRRStatus[1]->backColor(), colours::White);
    EXPECT_EQ(w->lblRRStatus[0]->backColor(), colours::Black);
    EXPECT_EQ(w->lblOnInput[0]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblDOConnection->text(), "Connected");

    // Away and back to the same devices: what they showed stays.
    choose(w->cboRRNode, 0);
    choose(w->cboRRNode, 2);
    EXPECT_EQ(w->lblRRStatus[1]->text(), "Relay 2 On");
    EXPECT_EQ(w->lblRRConnection->text(), "Connected");
}
