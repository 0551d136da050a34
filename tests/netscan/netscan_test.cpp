#include "demo.h"
#include "frmQNDTNetworkScan.h"
#include "scanwindowtest.h"
#include "simrig.h"
#include "widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

struct NetworkScan : test::ScanWindowTest<frmQNDTNetworkScan> {
    void click(QWidget* label) { QTest::mouseClick(label, Qt::LeftButton); }
    // Panel 05 and station 0A, both on view once the scan runs.
    void addTwo()
    {
        rig.inst.add<sim::SimPanel>(5);
        rig.inst.add<sim::SimStation>(0x0A);
    }
    void startWithBothOnView()
    {
        w->cmdStop->click();
        choose(w->cboPnlNode, 5);
        choose(w->cboPXNode, 0x0A);
    }
};

// Hears every frame on its bus and reports it, answering nothing: lets a
// test look at the window while a probe is on the wire.
class Listener final : public sim::SimDevice {
public:
    Listener(BusChannel bus, std::function<void(const QByteArray&)> heard)
        : SimDevice(bus), heard_(std::move(heard)) {}

protected:
    std::optional<Answer> answer(const QByteArray& frame) override
    {
        heard_(frame);
        return std::nullopt;
    }

private:
    std::function<void(const QByteArray&)> heard_;
};

QByteArray relayCommand(int node, int relay, int state)
{
    return PanelRequest(node, "10" + Hex2(relay) + QByteArray::number(state) + "1");
}

} // namespace

TEST_F(NetworkScan, WindowAsLoaded)
{
    w = std::make_unique<frmQNDTNetworkScan>(rig.mod, dialogs);
    EXPECT_EQ(w->windowTitle(), "Norvel Quenta Diagnostic Tool - Network Scan");
    EXPECT_EQ(w->size(), QSize(twips(10695), twips(10695)));
    EXPECT_EQ(w->cmdStop->text(), "Start");
    EXPECT_FALSE(w->cmdClearTotals->isEnabled());
    EXPECT_EQ(w->cmdFindLocal->text(), "Rescan To Find Devices");
    EXPECT_EQ(w->frmNCPanels->title(), "Panels");
    EXPECT_EQ(w->frmNCPXDevices->title(), "Pallix Devices");
    EXPECT_EQ(w->frmPanel->title(), "Panel Status");
    EXPECT_TRUE(w->frmPanel->isHidden());
    EXPECT_TRUE(w->frmPXStatus->isHidden());
    EXPECT_TRUE(w->frmRelayStatus->isHidden());
    EXPECT_TRUE(w->lblPnlConnection->isHidden());

    // Two grids of 8 columns by 32, filled down each column.
    for (auto* grid : {&w->lblPanelNode, &w->lblPanelComError, &w->lblNCPXNode, &w->lblNCPXComError})
        ASSERT_EQ(grid->size(), 254u);
    EXPECT_EQ(w->lblPanelNode[0]->text(), "01");
    EXPECT_EQ(w->lblPanelNode[31]->pos(), QPoint(twips(240), twips(31 * 180 + 240)));
    EXPECT_EQ(w->lblPanelNode[32]->pos(), QPoint(twips(590 + 240), twips(240)));
    EXPECT_EQ(w->lblNCPXNode[253]->text(), "FE");
    EXPECT_EQ(w->lblNCPXNode[253]->pos(), QPoint(twips(7 * 590 + 240), twips(29 * 180 + 240)));
    EXPECT_EQ(w->lblNCPXComError[253]->pos(), QPoint(twips(7 * 590 + 435), twips(29 * 180 + 240)));
    EXPECT_EQ(w->lblPanelComError[100]->text(), "---");
    EXPECT_EQ(w->lblNCPXNode[0]->parentWidget(), w->frmNCPXDevices);
    EXPECT_EQ(w->findChild<QNLabel*>("lblPanelNode(200)"), w->lblPanelNode[200]);

    // 64 relays, eight to a column.
    ASSERT_EQ(w->lblRlySts.size(), 64u);
    EXPECT_EQ(w->lblRlySts[0]->text(), "01");
    EXPECT_EQ(w->lblRlySts[63]->text(), "64");
    EXPECT_EQ(w->lblRlySts[9]->pos(), QPoint(twips(600 + 90), twips(300 + 240)));
    EXPECT_EQ(w->lblRlySts[5]->backColor(), colours::Grey);

    EXPECT_EQ(w->cboPnlNode->count(), 255);
    EXPECT_EQ(w->cboPnlNode->itemText(254), "Panel: FE");
    EXPECT_EQ(w->cboPXNode->count(), 255);
    EXPECT_EQ(w->cboPXNode->itemText(1), "Pallix: 01");
    EXPECT_EQ(w->cboPXNode->currentText(), "Select Node");
    EXPECT_EQ(w->frmOnOff->pos(), w->frmOn->pos());
    EXPECT_EQ(w->frmPC->pos(), w->frmOn->pos());
    EXPECT_EQ(w->lblOnOffInput[2]->text(), "2 On");
    EXPECT_EQ(w->lblOnOffInput[3]->text(), "2 Off");
    EXPECT_TRUE(w->optPXType[0]->isChecked());
    EXPECT_EQ(w->Timer1->interval(), 10);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(rig.link.writeLog.empty());  // nothing is sent before activation
}

TEST_F(NetworkScan, DiscoveryWithNothingConnected)
{
    rig.mod.PnlRlyCmd[7] = 1;
    open();
    const auto frames = since(0);
    ASSERT_EQ(frames.size(), 508u);
    EXPECT_EQ(frames[0], PanelRequest(1, "A"));
    EXPECT_EQ(frames[253], PanelRequest(0xFE, "A"));
    EXPECT_EQ(frames[254], DeviceRequest('2', 1, '7', "FF"));
    EXPECT_EQ(frames[507], DeviceRequest('2', 0xFE, '7', "FF"));
    EXPECT_EQ(rig.nowMs(), 508 * 25);
    EXPECT_EQ(rig.mod.PnlRlyCmd[7], 0);
    for (auto* grid : {&w->lblPanelNode, &w->lblPanelComError, &w->lblNCPXNode, &w->lblNCPXComError})
        for (QNLabel* l : *grid)
            EXPECT_EQ(l->backColor(), colours::Grey) << l->objectName().toStdString();
    EXPECT_EQ(w->lblNCPXComError[40]->text(), "0");
    EXPECT_EQ(w->cboPnlNode->count(), 255);
    EXPECT_EQ(w->cboPnlNode->currentText(), "Select Node");
    EXPECT_EQ(w->cboPXNode->count(), 255);
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 0");
}

TEST_F(NetworkScan, DiscoveryOfAMixedInstallation)
{
    rig.inst.add<sim::SimPanel>(0x02);
    rig.inst.add<sim::SimPanel>(0xFE).pollReply = 'z';
    rig.inst.add<sim::SimPanel>(0x07).pollReply = '<';  // not a permitted answer
    rig.inst.add<sim::SimStation>(0x41);
    rig.inst.add<sim::SimStation>(0xFE);
    // The label of the address on the wire is cyan while it is probed.
    std::vector<QColor> probing;
    auto labelOf = [&](std::vector<QNLabel*>& grid, int node) { probing.push_back(grid[std::size_t(node - 1)]->backColor()); };
    rig.inst.add<Listener>(BusChannel::Brown, [&](const QByteArray& f) {
        if (const auto p = sim::parsePanelFrame(f))
            labelOf(w->lblPanelNode, p->node);
    });
    rig.inst.add<Listener>(BusChannel::Blue, [&](const QByteArray& f) {
        if (const auto d = sim::parseDeviceFrame(f))
            labelOf(w->lblNCPXNode, d->node);
    });
    open();
    ASSERT_EQ(probing.size(), 508u);
    for (const QColor& c : probing)
        EXPECT_EQ(c, colours::Cyan);

    const std::pair<QNLabel*, bool> expected[] = {
        {w->lblPanelNode[1], true},  {w->lblPanelNode[253], true}, {w->lblPanelNode[6], false},
        {w->lblPanelNode[0], false}, {w->lblNCPXNode[0x40], true}, {w->lblNCPXNode[253], true},
        {w->lblNCPXNode[1], false},
    };
    for (const auto& [label, found] : expected)
        EXPECT_EQ(label->backColor(), found ? colours::White : colours::Grey) << label->objectName().toStdString();
    EXPECT_EQ(w->PanelFound[1], -1);
    EXPECT_EQ(w->PanelFound[6], 0);
    EXPECT_EQ(w->NCPXFound[253], -1);
    EXPECT_EQ(w->PanelFound[254], 0);  // address FF is never probed
    // Error labels of found addresses stay grey until their first poll.
    EXPECT_EQ(w->lblPanelComError[1]->backColor(), colours::Grey);
}

TEST_F(NetworkScan, ManualInclusionAndChoiceOfTheNodeOnView)
{
    rig.inst.add<sim::SimPanel>(0x05);
    open();
    // Stopped: a click includes a grey address without a word on the bus.
    QNLabel* label = w->lblPanelNode[4];
    EXPECT_EQ(label->backColor(), colours::White);
    click(label);
    EXPECT_EQ(label->backColor(), colours::Grey);
    EXPECT_EQ(w->PanelFound[4], 0);
    click(w->lblNCPXNode[9]);
    EXPECT_EQ(w->lblNCPXNode[9]->backColor(), colours::White);
    EXPECT_EQ(w->lblNCPXNode[9]->foreColor(), colours::Black);
    EXPECT_EQ(w->NCPXFound[9], -1);
    auto m = mark();
    click(label);
    EXPECT_EQ(label->backColor(), colours::White);
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(w->lblNCPXComError[9]->backColor(), colours::Grey);  // error labels untouched

    // Polled from the next cycle on.
    w->cmdStop->click();
    m = mark();
    tick();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {PanelRequest(5, "A"), DeviceRequest('2', 0x0A, '7', "FF")}));
    EXPECT_EQ(w->lblNCPXComError[9]->backColor(), colours::Red);

    // Running: a click only puts an included address on view.
    click(w->lblPanelNode[3]);
    EXPECT_EQ(w->lblPanelNode[3]->backColor(), colours::Grey);
    EXPECT_EQ(w->cboPnlNode->currentIndex(), 0);
    click(label);
    EXPECT_EQ(w->cboPnlNode->currentText(), "Panel: 05");
    EXPECT_TRUE(w->frmRelayStatus->isVisibleTo(w->frmPanel));
    EXPECT_TRUE(w->lblPnlConnection->isVisibleTo(w->frmPanel));
    click(w->lblNCPXNode[9]);
    EXPECT_EQ(w->cboPXNode->currentText(), "Pallix: 0A");
    EXPECT_TRUE(w->optPXType[1]->isVisibleTo(w->frmPXStatus));
    EXPECT_TRUE(w->frmOn->isVisibleTo(w->frmPXStatus));
}

TEST_F(NetworkScan, CycleFramesAndValues)
{
    rig.inst.add<sim::SimPanel>(0x01);
    rig.inst.add<sim::SimPanel>(0x03);
    auto& s2 = rig.inst.add<sim::SimStation>(0x42);
    auto& s9 = rig.inst.add<sim::SimStation>(0x99);
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 3);
    choose(w->cboPXNode, 0x99);
    w->chkOnPilot[0]->setChecked(false);
    auto m = mark();
    tick();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {PanelRequest(1, "A"), PanelRequest(3, "25"),
                                                  DeviceRequest('2', 0x42, '7', "FF"),
                                                  DeviceRequest('2', 0x99, '7', "FE")}));
    EXPECT_EQ(s2.pilots, 255);
    EXPECT_EQ(s9.pilots, 0xFE);

    // The on/off and photocell options take the four on/off boxes.
    struct Case {
        int option;
        std::vector<int> cleared;
        int pattern;
    };
    const Case cases[] = {{1, {}, 0x0F}, {1, {2}, 0x0B}, {2, {0, 2}, 0x0A}, {0, {}, 0xFE}};
    for (const Case& c : cases) {
        for (QCheckBox* b : w->chkOnOffPilot)
            b->setChecked(true);
        for (int k : c.cleared)
            w->chkOnOffPilot[std::size_t(k)]->setChecked(false);
        w->optPXType[std::size_t(c.option)]->click();
        tick();
        EXPECT_EQ(s9.pilots, c.pattern) << "option " << c.option;
        EXPECT_EQ(s2.pilots, 255);
    }

    // The scroll bar sets the eight boxes; the pattern follows them.
    struct Scroll {
        int value;
        int pattern;
    };
    for (const Scroll& sc : {Scroll {254, 0x01}, Scroll {0, 0xFF}, Scroll {255, 0x00}, Scroll {100, 155}}) {
        w->vsPilot->setValue(sc.value);
        tick();
        EXPECT_EQ(s9.pilots, sc.pattern) << "scroll " << sc.value;
    }
}

TEST_F(NetworkScan, RelayViewAndCommands)
{
    auto& panel = rig.inst.add<sim::SimPanel>(0x04);
    rig.inst.add<sim::SimPanel>(0x06);
    panel.relays[0] = true;
    panel.relays[9] = true;
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 4);
    tick();
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");
    EXPECT_EQ(w->lblPnlConnection->backColor(), colours::LightGreen);
    EXPECT_EQ(w->lblRlySts[0]->backColor(), colours::White);
    EXPECT_EQ(w->lblRlySts[0]->foreColor(), colours::Black);
    EXPECT_EQ(w->lblRlySts[9]->backColor(), colours::White);
    EXPECT_EQ(w->lblRlySts[1]->backColor(), colours::Black);
    EXPECT_EQ(w->lblRlySts[1]->foreColor(), colours::White);

    // Three clicks: three commands in three cycles, lowest first, no status
    // read of that panel in between and no recolouring of it.
    click(w->lblRlySts[20]);  // off -> on
    click(w->lblRlySts[9]);   // on -> off
    click(w->lblRlySts[2]);   // off -> on
    EXPECT_EQ(rig.mod.PnlRlyCmd[20], 1);
    EXPECT_EQ(rig.mod.PnlRlyCmd[9], 2);
    w->PanelComErr[3] = 4;
    w->lblPanelComError[3]->setText("x");
    auto m = mark();
    tick(3);
    EXPECT_EQ(since(m), (std::vector<QByteArray> {relayCommand(4, 2, 1), PanelRequest(6, "A"),
                                                  relayCommand(4, 9, 0), PanelRequest(6, "A"),
                                                  relayCommand(4, 20, 1), PanelRequest(6, "A")}));
    EXPECT_EQ(w->lblPanelComError[3]->text(), "x");
    EXPECT_EQ(w->PanelComErr[3], 4);
    EXPECT_EQ(w->lblRlySts[9]->backColor(), colours::White);  // shown after the next status read
    tick();
    EXPECT_EQ(since(m).at(6), PanelRequest(4, "25"));
    EXPECT_EQ(w->lblRlySts[2]->backColor(), colours::White);
    EXPECT_EQ(w->lblRlySts[9]->backColor(), colours::Black);
    EXPECT_EQ(w->lblRlySts[20]->backColor(), colours::White);
    EXPECT_EQ(w->lblPanelComError[3]->text(), "4");

    // A silent panel: a switch-on is sent again each cycle, a switch-off once.
    panel.faults.mute = true;
    click(w->lblRlySts[1]);  // off -> on
    click(w->lblRlySts[0]);  // on -> off
    m = mark();
    tick(3);
    EXPECT_EQ(since(m), (std::vector<QByteArray> {relayCommand(4, 0, 0), PanelRequest(6, "A"),
                                                  relayCommand(4, 1, 1), PanelRequest(6, "A"),
                                                  relayCommand(4, 1, 1), PanelRequest(6, "A")}));
    EXPECT_EQ(rig.mod.PnlRlyCmd[0], 0);
    EXPECT_EQ(rig.mod.PnlRlyCmd[1], 1);

    // Choosing another panel drops what was queued.
    choose(w->cboPnlNode, 6);
    EXPECT_EQ(rig.mod.PnlRlyCmd[1], 0);
    panel.faults.mute = false;
    m = mark();
    tick();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {PanelRequest(4, "A"), PanelRequest(6, "25")}));

    // A relay not shown yet is unknown and a click on it queues a switch-off;
    // a panel not in the scan keeps the grid hidden and drops the queue.
    w = nullptr;
    panel.faults.mute = true;
    open();
    click(w->lblPanelNode[3]);  // include the silent panel by hand
    w->cmdStop->click();
    choose(w->cboPnlNode, 4);
    tick();
    EXPECT_EQ(w->lblPnlConnection->text(), "No Response");
    EXPECT_EQ(w->lblRlySts[5]->backColor(), colours::LightGrey);
    click(w->lblRlySts[5]);
    EXPECT_EQ(rig.mod.PnlRlyCmd[5], RelayCmdOff);
    m = mark();
    tick();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {relayCommand(4, 5, 0), PanelRequest(6, "A")}));
    panel.faults.mute = false;
    tick();
    click(w->lblRlySts[5]);  // shown off now
    EXPECT_EQ(rig.mod.PnlRlyCmd[5], RelayCmdOn);
    choose(w->cboPnlNode, 0x20);
    EXPECT_EQ(rig.mod.PnlRlyCmd[5], 0);
    EXPECT_FALSE(w->frmRelayStatus->isVisibleTo(w->frmPanel));
    EXPECT_FALSE(w->lblPnlConnection->isVisibleTo(w->frmPanel));
}

TEST_F(NetworkScan, StationViewShowsInputsAndLevels)
{
    auto& st = rig.inst.add<sim::SimStation>(0x80);
    st.data1 = 200;
    st.data2 = 0x05;
    open();
    w->cmdStop->click();
    choose(w->cboPXNode, 0x80);
    tick();
    EXPECT_EQ(w->lblPXConnection->text(), "Connected");
    for (int k = 0; k < 8; ++k) {
        const QColor expected = k == 0 || k == 2 ? colours::White : colours::Grey;
        EXPECT_EQ(w->lblOnInput[std::size_t(k)]->backColor(), expected) << k;
        EXPECT_EQ(w->lblOnOffInput[std::size_t(k)]->backColor(), expected) << k;
    }
    EXPECT_EQ(w->lbl02SecLevel->text(), "200/255");
    EXPECT_EQ(w->lbl30SecLevel->text(), "5/255");

    // No answer: "No Response", and the view keeps what it showed.
    st.faults.mute = true;
    tick();
    EXPECT_EQ(w->lblPXConnection->text(), "No Response");
    EXPECT_EQ(w->lblPXConnection->backColor(), colours::LightRed);
    EXPECT_EQ(w->lblOnInput[2]->backColor(), colours::White);
    EXPECT_EQ(w->lbl02SecLevel->text(), "200/255");

    // Choosing a station not in the scan hides the detail.
    choose(w->cboPXNode, 0x81);
    EXPECT_FALSE(w->lblPXConnection->isVisibleTo(w->frmPXStatus));
    EXPECT_FALSE(w->optPXType[0]->isVisibleTo(w->frmPXStatus));
    EXPECT_FALSE(w->frmOn->isVisibleTo(w->frmPXStatus));
}

TEST_F(NetworkScan, TotalsCaptionsAndLimits)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto& panel = rig.inst.add<sim::SimPanel>(0x10);
    open();
    EXPECT_TRUE(w->cmdFindLocal->isEnabled());
    w->cmdStop->click();
    EXPECT_FALSE(w->cmdClearTotals->isEnabled());
    EXPECT_FALSE(w->cmdFindLocal->isEnabled());
    EXPECT_TRUE(w->frmPanel->isVisible());
    QNLabel* err = w->lblPanelComError[15];
    tick();
    EXPECT_EQ(err->backColor(), colours::Green);
    EXPECT_EQ(err->text(), "0");
    panel.faults.mute = true;
    tick();
    EXPECT_EQ(err->backColor(), colours::Red);
    EXPECT_EQ(err->text(), "1");
    panel.faults.mute = false;
    tick();
    EXPECT_EQ(err->backColor(), colours::Yellow);
    EXPECT_EQ(err->text(), "1");
    panel.faults.absent = true;
    tick(99);
    EXPECT_EQ(err->text(), ">99");
    w->PanelComErr[15] = 32766;
    tick(2);
    EXPECT_EQ(w->PanelComErr[15], 32767);

    w->CycleCount = 1234566;
    tick();
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 1,234,567");
    w->CycleCount = 100000000;
    auto m = mark();
    tick(2);
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 1,234,567");

    w->cmdStop->click();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->cmdClearTotals->isEnabled());
    EXPECT_TRUE(w->frmPanel->isHidden());
    EXPECT_TRUE(w->frmPXStatus->isHidden());
    w->cmdClearTotals->click();
    EXPECT_EQ(w->lblCycleCount->text(), "Cycle: 0");
    EXPECT_EQ(err->backColor(), colours::Green);
    EXPECT_EQ(err->text(), "0");
    EXPECT_EQ(w->lblPanelComError[14]->backColor(), colours::Grey);
    QLocale::setDefault(QLocale::system());
}

TEST_F(NetworkScan, RescanKeepsTotalsAndResetsBothLists)
{
    auto& panel = rig.inst.add<sim::SimPanel>(0x02);
    auto& st = rig.inst.add<sim::SimStation>(0x90);
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 2);
    choose(w->cboPXNode, 0x90);
    st.faults.mute = true;
    tick(3);
    w->cmdStop->click();
    // Starting with an address on view that was left out resets its list.
    click(w->lblPanelNode[1]);
    w->cmdStop->click();
    EXPECT_EQ(w->cboPnlNode->currentIndex(), 0);
    EXPECT_EQ(w->cboPXNode->currentText(), "Pallix: 90");
    w->cmdStop->click();

    panel.faults.absent = true;
    st.faults.mute = false;
    w->cmdFindLocal->click();
    EXPECT_EQ(w->cboPnlNode->currentText(), "Select Node");
    EXPECT_EQ(w->cboPXNode->currentText(), "Select Node");
    EXPECT_EQ(w->CycleCount, 3);
    EXPECT_EQ(w->NCPXComErr[0x8F], 3);
    EXPECT_EQ(w->lblNCPXComError[0x8F]->text(), "3");
    EXPECT_EQ(w->lblNCPXNode[0x8F]->backColor(), colours::White);
    EXPECT_EQ(w->lblPanelNode[1]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPanelComError[1]->backColor(), colours::Grey);
    EXPECT_EQ(w->PanelFound[1], 0);
}

TEST_F(NetworkScan, SwitchesARelayOfTheDemonstrationInstallation)
{
    sim::buildDemonstration(rig.inst);
    open();
    for (int node : {0x01, 0x02, 0x05, 0x30, 0xFE})
        EXPECT_EQ(w->lblPanelNode[std::size_t(node - 1)]->backColor(), colours::White) << node;
    for (int node : {0x41, 0x81, 0xC8, 0xFE})
        EXPECT_EQ(w->lblNCPXNode[std::size_t(node - 1)]->backColor(), colours::White) << node;
    w->cmdStop->click();
    click(w->lblPanelNode[0xFD]);
    click(w->lblNCPXNode[0xFD]);
    tick();
    const bool before = w->lblRlySts[1]->backColor() == colours::White;
    click(w->lblRlySts[1]);
    tick(2);
    EXPECT_EQ(w->lblRlySts[1]->backColor() == colours::White, !before);
    EXPECT_EQ(w->lblPXConnection->text(), "Connected");
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");
}

TEST_F(NetworkScan, ErrorLabelTooltipShowsDeviceHealth)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto& panel = rig.inst.add<sim::SimPanel>(0x21);
    open();
    w->cmdStop->click();
    tick();
    panel.faults.mute = true;
    tick();
    auto tip = [&](QWidget* label) {
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &hover);
        return QToolTip::text();
    };
    QNLabel* err = w->lblPanelComError[0x20];
    const QString t = tip(err);
    EXPECT_TRUE(t.startsWith("polls 2, failed 1 (50.00 %), reply ")) << t.toStdString();
    EXPECT_TRUE(t.endsWith(" ms min / mean / max")) << t.toStdString();
    // Nothing else on the label changes.
    EXPECT_EQ(err->text(), "1");
    w->cmdStop->click();
    w->cmdClearTotals->click();
    EXPECT_EQ(tip(err), "not polled since the totals were cleared");
    QLocale::setDefault(QLocale::system());
}

// A node chosen while out of the scan and added to it while stopped shows its
// view at the next Start, as every node in the scan on view does.
TEST_F(NetworkScan, ANodeAddedWhileStoppedShowsItsViewAtStart)
{
    addTwo();
    open();
    click(w->lblPanelNode[4]);  // both left out
    click(w->lblNCPXNode[9]);
    startWithBothOnView();
    EXPECT_TRUE(w->lblPnlConnection->isHidden());
    EXPECT_TRUE(w->frmRelayStatus->isHidden());
    EXPECT_TRUE(w->lblPXConnection->isHidden());
    w->cmdStop->click();
    click(w->lblPanelNode[4]);  // both back in
    click(w->lblNCPXNode[9]);
    w->cmdStop->click();
    EXPECT_EQ(w->cboPnlNode->currentIndex(), 5);
    EXPECT_EQ(w->cboPXNode->currentIndex(), 0x0A);
    tick();
    EXPECT_TRUE(w->lblPnlConnection->isVisible());
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");
    EXPECT_TRUE(w->frmRelayStatus->isVisible());
    EXPECT_TRUE(w->lblPXConnection->isVisible());
    EXPECT_EQ(w->lblPXConnection->text(), "Connected");
    EXPECT_TRUE(w->optPXType[2]->isVisible());
    EXPECT_TRUE(w->frmOn->isVisible());
}

// A panel on view that dies with a switch-on pending: the switch-on goes out
// again every cycle, and each one unanswered counts as the panel's failed
// poll (red, counted, "No Response"), as a failed switch-off does. An
// answered command is still neither counted nor shown.
TEST_F(NetworkScan, AnUnansweredRelayCommandIsAFailedPoll)
{
    auto& panel = rig.inst.add<sim::SimPanel>(0x04);
    panel.relays[0] = true;
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 4);
    tick();
    ASSERT_EQ(w->lblRlySts[1]->backColor(), colours::Black);
    click(w->lblRlySts[1]);  // off -> on
    click(w->lblRlySts[0]);  // on -> off
    panel.faults.mute = true;
    const auto m = mark();
    tick(3);
    EXPECT_EQ(since(m), (std::vector<QByteArray> {relayCommand(4, 0, 0), relayCommand(4, 1, 1), relayCommand(4, 1, 1)}));
    EXPECT_EQ(w->PanelComErr[3], 3);
    EXPECT_EQ(w->lblPanelComError[3]->text(), "3");
    EXPECT_EQ(w->lblPanelComError[3]->backColor(), colours::Red);
    EXPECT_EQ(w->lblPnlConnection->text(), "No Response");
    EXPECT_EQ(w->lblPnlConnection->backColor(), colours::LightRed);
    EXPECT_EQ(rig.mod.PnlRlyCmd[1], RelayCmdOn);
    EXPECT_TRUE(w->Health.summary({DeviceKind::Panel, 4}).startsWith("polls 4, failed 3"));

    // Back: the switch-on is confirmed and neither counted nor shown; the
    // status read after it is.
    panel.faults.mute = false;
    tick();
    EXPECT_EQ(rig.mod.PnlRlyCmd[1], RelayCmdNone);
    EXPECT_EQ(w->lblPanelComError[3]->backColor(), colours::Red);
    EXPECT_EQ(w->lblPnlConnection->text(), "No Response");
    tick();
    EXPECT_EQ(w->lblPanelComError[3]->backColor(), colours::Yellow);
    EXPECT_EQ(w->lblPanelComError[3]->text(), "3");
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");
    EXPECT_EQ(w->lblRlySts[1]->backColor(), colours::White);
}

// A click queues a switch-on for a relay shown off (black) and a switch-off
// for any other: shown on (white), or not known yet (grey before the scan's
// first reply, light grey for a panel newly on view).
TEST_F(NetworkScan, ARelayClickQueuesOnOnlyForARelayShownOff)
{
    rig.inst.add<sim::SimPanel>(4);
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 4);
    const struct {
        QColor shown;
        std::int16_t queued;
    } cases[] = {{colours::White, RelayCmdOff},
                 {colours::Black, RelayCmdOn},
                 {colours::Grey, RelayCmdOff},
                 {colours::LightGrey, RelayCmdOff}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.name().toStdString());
        rig.mod.PnlRlyCmd.fill(RelayCmdNone);
        w->lblRlySts[7]->setBackColor(c.shown);
        click(w->lblRlySts[7]);
        EXPECT_EQ(rig.mod.PnlRlyCmd[7], c.queued);
    }
}

// Another panel or station put on view shows its relays, inputs, levels and
// connection as unknown until its own first reply, so nothing of the
// previous node is taken for it and a click on an unknown relay switches it
// off. The same node chosen again keeps what it showed.
TEST_F(NetworkScan, ANodeNewlyOnViewIsUnknownUntilItAnswers)
{
    rig.inst.add<sim::SimPanel>(4).relays[0] = true;
    rig.inst.add<sim::SimPanel>(6).relays[1] = true;
    auto& st = rig.inst.add<sim::SimStation>(0x10);
    st.data1 = 200;
    st.data2 = 0x05;
    rig.inst.add<sim::SimStation>(0x11).data2 = 0x02;
    open();
    w->cmdStop->click();
    choose(w->cboPnlNode, 4);
    choose(w->cboPXNode, 0x10);
    tick();
    ASSERT_EQ(w->lblRlySts[0]->backColor(), colours::White);
    ASSERT_EQ(w->lblOnInput[0]->backColor(), colours::White);

    choose(w->cboPnlNode, 6);
    choose(w->cboPXNode, 0x11);
    std::vector<QNLabel*> unknown = w->lblRlySts;
    unknown.insert(unknown.end(), w->lblOnInput.begin(), w->lblOnInput.end());
    unknown.insert(unknown.end(), w->lblOnOffInput.begin(), w->lblOnOffInput.end());
    unknown.push_back(w->lblPnlConnection);
    unknown.push_back(w->lblPXConnection);
    for (QNLabel* l : unknown) {
        EXPECT_EQ(l->backColor(), colours::LightGrey) << l->objectName().toStdString();
        EXPECT_EQ(l->foreColor(), colours::Black) << l->objectName().toStdString();
    }
    for (QNLabel* l : {w->lblPnlConnection, w->lblPXConnection, w->lbl02SecLevel, w->lbl30SecLevel})
        EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
    click(w->lblRlySts[0]);  // shown on for panel 04 a moment ago
    click(w->lblRlySts[1]);
    // Unknown: switched off, whatever the previous panel showed.
    EXPECT_EQ(rig.mod.PnlRlyCmd[0], RelayCmdOff);
    EXPECT_EQ(rig.mod.PnlRlyCmd[1], RelayCmdOff);
    rig.mod.PnlRlyCmd.fill(RelayCmdNone);

    const auto m = mark();
    tick();
    EXPECT_EQ(since(m)[1], PanelRequest(6, "25"));  // a status read, no command
    EXPECT_EQ(w->lblRlySts[0]->backColor(), colours::Black);
    EXPECT_EQ(w->lblRlySts[1]->backColor(), colours::White);
    EXPECT_EQ(w->lblOnInput[1]->backColor(), colours::White);
    EXPECT_EQ(w->lblOnInput[0]->backColor(), colours::Grey);
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");

    // Away and back to the same nodes: what they showed stays.
    choose(w->cboPnlNode, 0);
    choose(w->cboPnlNode, 6);
    choose(w->cboPXNode, 0x11);
    EXPECT_EQ(w->lblRlySts[1]->backColor(), colours::White);
    EXPECT_EQ(w->lblOnInput[1]->backColor(), colours::White);
    EXPECT_EQ(w->lblPnlConnection->text(), "Connected");
}
