/*
 * Network scan window built on ScanWindow. It has two address grids, one for panels and one for
 * the other station kind, plus a relay grid for the panel on view and a station view. The
 * constructor builds the controls and registers both device lists in lists_, then Form_Load grows
 * the grids to NetworkSlots, fills the pickers and defers discovery until the window is first
 * drawn. Discovery and each poll cycle go through NetworkDiscover and NetworkCycle, whose hook
 * lambdas report each slot back to the base class's display routines by list index. Relay clicks
 * stage commands in mod_.PnlRlyCmd, which are cleared whenever the panel picker is used.
 */
#include "frmQNDTNetworkScan.h"

#include "modQNDT.h"
#include "scanlabels.h"
#include "widgets.h"

#include <QComboBox>
#include <QGroupBox>

namespace qndt {

namespace {
// The relays are 8 groups of 8, read as 8 bytes of PnlRlySts.
constexpr int RelayCount = 64;

// Address grids: 8 columns of 32, filled down each column.
constexpr int GridRows = 32;
// Slot i sits at row i % 32 and column i / 32: slot 40 is row 8, column 1, at top 8 × 180 + 240 =
// 1680 and left 590 + 240 = 830.
constexpr int GridRowTwips = 180;
constexpr int GridColumnTwips = 590;

// The station view inside "Pallix Status".
const StationViewGeometry StationGeometry = [] {
    // Rectangles in twips, in the same form MakeFrame and PlaceControl take.
    StationViewGeometry g;
    g.picker = {240, 360, 1455, 315};
    g.connection = {240, 840, 1455, 255};
    g.option0 = {240, 1320, 1860, 255};  // widened to the input views' edge, so "On / Off Inputs" reads whole
    g.optionStep = 240;
    g.frmOn = {2160, 240, 2295, 3135};
    g.onInput0 = {240, 240, 375, 255};
    g.onPilot0 = {960, 240, 855, 255};
    g.onStep = 360;
    g.vsPilot = {1920, 240, 255, 2775};
    g.frmOnOff = {2160, 240, 2535, 1935};
    g.onOffOn0 = {240, 360, 495, 255};
    g.onOffOff0 = {840, 360, 495, 255};
    g.onOffPilot0 = {1560, 360, 855, 255};
    g.onOffStep = 360;
    g.frmPC = {2160, 240, 2415, 1215};
    g.lbl02Sec = {240, 360, 975, 255};
    g.lbl30Sec = {240, 720, 975, 255};
    g.lbl02SecLevel = {1320, 360, 855, 255};
    g.lbl30SecLevel = {1320, 720, 855, 255};
    return g;
}();

// The grids hold about a thousand small labels; their captions need a small font.
QFont gridFont(const QWidget* w)
{
    QFont f = w->font();
    // A pixel size is fixed, so the captions stay this small whatever the window's font is.
    f.setPixelSize(9);
    return f;
}
} // namespace

// The top row, the installation record's line along the foot of the window
// and its list where the status frames stand while running.
const ScanWindow::Layout Window {
    "frmQNDTNetworkScan", QStringLiteral("Norvel Quenta Diagnostic Tool - Network Scan"), 10695, 10695, 1335,
    InstallationBus::Network, QStringLiteral("Network scan"),
    {240, 10470, 10215, 210}, {240, 6960, 10215, 3420}, {8040, 405, 1335, 300}};

frmQNDTNetworkScan::frmQNDTNetworkScan(modQNDT& mod, Dialogs& dialogs, QWidget* parent, ScanReporting reporting)
    : ScanWindow(mod, dialogs, parent, std::move(reporting), Window)
{
    // BuildLayout comes first because lists_ takes the addresses of the label vectors and the
    // pickers and connection labels it creates. Form_Load comes last because BuildGrid reads
    // lists_.
    BuildLayout();
    lists_ = {{NetworkSlots, PanelFound.data(), PanelComErr.data(), &lblPanelNode, &lblPanelComError, cboPnlNode,
               lblPnlConnection, DeviceKind::Panel, RecordKind::Panel},
              {NetworkSlots, NCPXFound.data(), NCPXComErr.data(), &lblNCPXNode, &lblNCPXComError, cboPXNode,
               lblPXConnection, DeviceKind::Station, RecordKind::NetworkStation}};
    // The order matches lists_: panels first, then stations.
    statusFrames_ = {frmPanel, frmPXStatus};
    Form_Load();
}

frmQNDTNetworkScan::~frmQNDTNetworkScan() = default;

// ---------------------------------------------------------------- layout

void frmQNDTNetworkScan::BuildLayout()
{
    frmNCPanels = MakeFrame(this, QStringLiteral("frmNCPanels"), QStringLiteral("Panels"), {240, 720, 5055, 6135});
    frmNCPXDevices = MakeFrame(this, QStringLiteral("frmNCPXDevices"), QStringLiteral("Pallix Devices"),
                               {5400, 720, 5055, 6135});
    frmPanel = MakeFrame(this, QStringLiteral("frmPanel"), QStringLiteral("Panel Status"), {240, 6960, 5055, 3495});
    frmPXStatus = MakeFrame(this, QStringLiteral("frmPXStatus"), QStringLiteral("Pallix Status"),
                            {5400, 6960, 5055, 3495});

    // The design holds element 0 of each grid array; load extends them.
    auto seed = [this](QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err,
                       const char* nodeName, const char* errName) {
        // Element 0 of each grid is made before lists_ exists. BuildGrid later moves it into its
        // place and creates only the elements from 1 on.
        err.push_back(MakeLabel(frame, elementName(errName, 0), QStringLiteral(">99"), colours::Grey,
                                {360, 240, 300, 180}));
        node.push_back(MakeLabel(frame, elementName(nodeName, 0), QStringLiteral("01"), colours::Grey,
                                 {120, 240, 240, 180}));
        err.back()->setFont(gridFont(this));
        node.back()->setFont(gridFont(this));
    };
    seed(frmNCPanels, lblPanelNode, lblPanelComError, "lblPanelNode", "lblPanelComError");
    seed(frmNCPXDevices, lblNCPXNode, lblNCPXComError, "lblNCPXNode", "lblNCPXComError");

    cboPnlNode = MakeList(frmPanel, QStringLiteral("cboPnlNode"), {120, 360, 1455, 315});
    lblPnlConnection = MakeLabel(frmPanel, QStringLiteral("lblPnlConnection"), QString(), colours::LightGrey,
                                 {1800, 360, 1455, 255});
    // Hidden until a panel in the scan is on view; ShowPanelView decides.
    lblPnlConnection->hide();
    frmRelayStatus = MakeFrame(frmPanel, QStringLiteral("frmRelayStatus"), QString(), {120, 720, 4815, 2655});
    frmRelayStatus->hide();
    lblRlySts.push_back(MakeLabel(frmRelayStatus, elementName("lblRlySts", 0), QStringLiteral("01"), colours::Grey,
                                  {90, 240, 435, 255}));

    BuildStationView(frmPXStatus, StationGeometry, this);

    // QComboBox::activated is emitted for the user's choice, not for a change made in code.
    connect(cboPnlNode, &QComboBox::activated, this, &frmQNDTNetworkScan::cboPnlNode_Click);
}

void frmQNDTNetworkScan::BuildGrid(DeviceKind kind, QGroupBox* frame, const char* nodeName, const char* errName,
                                   void (frmQNDTNetworkScan::*click)(int))
{
    // listOf maps the device kind to its entry in lists_, which the constructor must already have
    // filled.
    std::vector<QNLabel*>& node = *lists_[listOf(kind)].node;
    std::vector<QNLabel*>& err = *lists_[listOf(kind)].err;
    const QFont small = gridFont(this);
    node.reserve(NetworkSlots);
    err.reserve(NetworkSlots);
    // The loop places every element, including the seeded element 0, and creates the ones the
    // vector lacks.
    for (int i = 0; i < NetworkSlots; ++i) {
        if (i >= int(node.size())) {
            // New elements copy element 0, then get their own place and caption.
            err.push_back(MakeLabel(frame, elementName(errName, i), QString(), colours::Grey, {0, 0, 300, 180}));
            node.push_back(MakeLabel(frame, elementName(nodeName, i), QString(), colours::Grey, {0, 0, 240, 180}));
            err.back()->setFont(small);
            node.back()->setFont(small);
        }
        QNLabel* n = node[std::size_t(i)];
        QNLabel* e = err[std::size_t(i)];
        // This is the same layout as the GridRows example: down each column of 32 first.
        const int top = (i % GridRows) * GridRowTwips + 240;
        const int column = (i / GridRows) * GridColumnTwips;
        PlaceControl(n, {column + 240, top, 240, 180});
        PlaceControl(e, {column + 435, top, 300, 180});
        n->setText(QString::fromLatin1(Hex2(i + 1)));
        e->setText(QStringLiteral("---"));
        e->show();
        n->show();
        n->raise();  // the address overlaps its error label's edge
        // Each slot's click calls the given member with its own index.
        WireSlot(listOf(kind), i, [this, click, i] { (this->*click)(i); });
    }
}

void frmQNDTNetworkScan::BuildRelayGrid()
{
    for (int i = 0; i < RelayCount; ++i) {
        if (i >= int(lblRlySts.size()))
            lblRlySts.push_back(MakeLabel(frmRelayStatus, elementName("lblRlySts", i), QString(), colours::Grey,
                                          {0, 0, 435, 255}));
        QNLabel* l = lblRlySts[std::size_t(i)];
        // Relays fill 8 columns of 8 down each column: i = 9 is column 1, row 1, at x 690 and y
        // 540, captioned "10".
        PlaceControl(l, {(i / 8) * 600 + 90, (i % 8) * 300 + 240, 435, 255});
        l->setText(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        l->show();
        connect(l, &QNLabel::clicked, this, [this, i] { lblRlySts_Click(i); });
    }
}

void frmQNDTNetworkScan::Form_Load()
{
    centreOnScreen(this);
    Scanning = false;
    BuildGrid(DeviceKind::Panel, frmNCPanels, "lblPanelNode", "lblPanelComError",
              &frmQNDTNetworkScan::lblPanelNode_Click);
    BuildGrid(DeviceKind::Station, frmNCPXDevices, "lblNCPXNode", "lblNCPXComError",
              &frmQNDTNetworkScan::lblNCPXNode_Click);
    BuildRelayGrid();
    // Picker entry 0 stands for no slot on view; entry k is slot k − 1, as the found-table lookups
    // below show.
    FillPicker(cboPnlNode, QStringLiteral("Panel: "), NetworkSlots);
    SetListIndex(cboPnlNode, 0);
    StackInputViews();
    FillPicker(cboPXNode, QStringLiteral("Pallix: "), NetworkSlots);
    SetListIndex(cboPXNode, 0);
    frmPanel->hide();
    frmPXStatus->hide();
    cmdClearTotals->setEnabled(false);
    // Discovery starts once the window is drawn on screen, so its probes can be seen.
    runWhenFirstDrawn(this, [this] { Form_Activate(); });
}

// ---------------------------------------------------------------- discovery

void frmQNDTNetworkScan::ClearFound()
{
    // Both found tables are cleared together with the installation record, so neither keeps a node
    // from an earlier discovery.
    PanelFound.fill(0);
    NCPXFound.fill(0);
    Record->forget();
}

NetworkFound frmQNDTNetworkScan::FoundTables()
{
    return {PanelFound.data(), NCPXFound.data()};
}

void frmQNDTNetworkScan::FindNodes()
{
    NetworkHooks hooks;
    hooks.probing = [this](DeviceKind kind, int slot) { ShowSlotProbing(listOf(kind), slot); };
    // The on-view flag does not matter during discovery.
    hooks.done = [this](DeviceKind kind, int slot, bool ok, bool) { ShowSlotProbed(listOf(kind), slot, ok); };
    hooks.stop = [this] { return DiscoveryStop(); };
    NetworkDiscover(mod_, FoundTables(), hooks);
    // The record is refreshed once, after every slot has been probed.
    Record->refresh();
}

void frmQNDTNetworkScan::lblPanelNode_Click(int Index) { NodeLabelClick(listOf(DeviceKind::Panel), Index); }
void frmQNDTNetworkScan::lblNCPXNode_Click(int Index) { NodeLabelClick(listOf(DeviceKind::Station), Index); }

// ---------------------------------------------------------------- scan cycle

void frmQNDTNetworkScan::ShowViewsAtStart()
{
    // An address left out of the scan while stopped cannot stay on view; one
    // added to it while on view shows its detail from now on.
    const int panel = cboPnlNode->currentIndex();
    // Entry k is slot k − 1, so entry 3 stays only if PanelFound[2] is set; otherwise the picker
    // falls back to entry 0.
    if (panel > 0 && !PanelFound[std::size_t(panel - 1)])
        SetListIndex(cboPnlNode, 0);
    else
        ShowPanelView();
    const int station = cboPXNode->currentIndex();
    if (station > 0 && !NCPXFound[std::size_t(station - 1)])
        SetListIndex(cboPXNode, 0);
    else
        cboPXNode_Click();
}

void frmQNDTNetworkScan::PollDevices()
{
    NetworkHooks hooks;
    // Entry 0 gives −1, meaning no panel is on view.
    hooks.panelOnView = cboPnlNode->currentIndex() - 1;
    hooks.stationOnView = cboPXNode->currentIndex() - 1;
    hooks.pilots = [this] { return PilotValue(); };
    hooks.done = [this](DeviceKind kind, int slot, bool ok, bool onView) {
        ShowSlotPoll(listOf(kind), slot, ok, onView);
    };
    NetworkCycle(mod_, FoundTables(), hooks);
}

void frmQNDTNetworkScan::ShowReply(std::size_t list)
{
    // A panel reply shows as relay states; any other shows as the station's inputs and levels.
    if (list == listOf(DeviceKind::Panel))
        ShowRelayStates();
    else
        ShowStationReply(mod_.PXInputs, mod_.PXLevel02, mod_.PXLevel30);
}

// ---------------------------------------------------------------- views

void frmQNDTNetworkScan::RunPickerClick(QComboBox* picker)
{
    if (picker == cboPnlNode)
        cboPnlNode_Click();
    else
        cboPXNode_Click();
}

void frmQNDTNetworkScan::cboPnlNode_Click()
{
    // Commands queued for the previous panel are dropped.
    mod_.PnlRlyCmd.fill(RelayCmdNone);
    // Another panel's relays are unknown until it is read: none is shown
    // from the previous panel, so no click is decided by it.
    const int entry = cboPnlNode->currentIndex();
    // Choosing the same panel again keeps its relay view. Entry 0 leaves panelView_ as it was, so
    // going back to the same panel after it does not mark the relays unknown.
    if (entry > 0 && entry != panelView_) {
        panelView_ = entry;
        for (QNLabel* l : lblRlySts)
            ShowUnknown(l);
        ShowConnectionUnknown(lblPnlConnection);
    }
    ShowPanelView();
}

void frmQNDTNetworkScan::ShowPanelView()
{
    // The detail shows while a panel in the scan is on view.
    const int entry = cboPnlNode->currentIndex();
    // Entry 3 shows the detail only while PanelFound[2] is nonzero.
    const bool shown = entry > 0 && PanelFound[std::size_t(entry - 1)];
    lblPnlConnection->setVisible(shown);
    frmRelayStatus->setVisible(shown);
}

void frmQNDTNetworkScan::cboPXNode_Click()
{
    const int entry = cboPXNode->currentIndex();
    // This follows the same rule as the panel picker: only a change to another station marks its
    // view unknown.
    if (entry > 0 && entry != stationView_) {
        stationView_ = entry;
        ShowStationUnknown();
    }
    ShowStationDetail(entry > 0 && NCPXFound[std::size_t(entry - 1)]);
}

void frmQNDTNetworkScan::ShowRelayStates()
{
    for (int j = 0; j < RelayCount; ++j) {
        // Relay j is bit j % 8 of byte j / 8: relay 10 is byte 1, bit 2. On shows black on white,
        // off shows white on black.
        const bool on = (mod_.PnlRlySts[std::size_t(j / 8)] >> (j % 8)) & 1;
        QNLabel* l = lblRlySts[std::size_t(j)];
        l->setBackColor(on ? colours::White : colours::Black);
        l->setForeColor(on ? colours::Black : colours::White);
    }
}

void frmQNDTNetworkScan::lblRlySts_Click(int Index)
{
    // An index outside the 64 relays is ignored.
    if (Index < 0 || Index >= RelayCount)
        return;
    // A relay shown off is switched on; any other, shown on or not known
    // yet, is switched off, the safe side for a relay nobody has seen.
    const bool shownOff = lblRlySts[std::size_t(Index)]->backColor() == colours::Black;
    // Only the command is recorded here; the label keeps its colour until a reply shows the relay
    // states.
    mod_.PnlRlyCmd[std::size_t(Index)] = shownOff ? RelayCmdOn : RelayCmdOff;
}

} // namespace qndt
