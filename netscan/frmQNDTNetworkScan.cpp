#include "frmQNDTNetworkScan.h"

#include "heldticks.h"
#include "modQNDT.h"
#include "scanlabels.h"
#include "widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

namespace qndt {

namespace {
constexpr std::int16_t True = -1;
constexpr int RelayCount = 64;

// Address grids: 8 columns of 32, filled down each column.
constexpr int GridRows = 32;
constexpr int GridRowTwips = 180;
constexpr int GridColumnTwips = 590;

// The station view inside "Pallix Status".
const StationViewGeometry StationGeometry {
    {240, 360, 1455, 315}, {240, 840, 1455, 255},
    {240, 1320, 1860, 255}, 240,  // options widened to the input views' edge, so "On / Off Inputs" reads whole
    {2160, 240, 2295, 3135}, {240, 240, 375, 255}, {960, 240, 855, 255}, 360,
    {1920, 240, 255, 2775},
    {2160, 240, 2535, 1935}, {240, 360, 495, 255}, {840, 360, 495, 255}, {1560, 360, 855, 255}, 360,
    {2160, 240, 2415, 1215}, {240, 360, 975, 255}, {240, 720, 975, 255}, {1320, 360, 855, 255},
    {1320, 720, 855, 255}};

// The grids hold about a thousand small labels; their captions need a small font.
QFont gridFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(9);
    return f;
}
} // namespace

frmQNDTNetworkScan::frmQNDTNetworkScan(modQNDT& mod, QWidget* parent, ScanReporting reporting)
    : QDialog(parent), mod_(mod), reporting_(std::move(reporting))
{
    setObjectName(QStringLiteral("frmQNDTNetworkScan"));
    setWindowTitle(QStringLiteral("Norvel Quenta Diagnostic Tool - Network Scan"));
    setFixedSize(twips(10695), twips(10695));
    // The layout is a fixed grid; a compact font keeps every caption inside
    // it whatever the application font is.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    plainInput(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(ScanCycleIntervalMs);
    connectTicks(Timer1, [this] { Timer1_Timer(); });

    BuildLayout();
    Form_Load();
}

frmQNDTNetworkScan::~frmQNDTNetworkScan() = default;

// ---------------------------------------------------------------- layout

void frmQNDTNetworkScan::BuildLayout()
{
    cmdStop = MakeButton(this, QStringLiteral("cmdStop"), QStringLiteral("Start"), {240, 120, 1335, 495});
    cmdClearTotals = MakeButton(this, QStringLiteral("cmdClearTotals"), QStringLiteral("Clear Totals"),
                                {1680, 120, 1335, 495});
    cmdFindLocal = MakeButton(this, QStringLiteral("cmdFindLocal"), QStringLiteral("Rescan To Find Devices"),
                              {3120, 120, 1335, 495});
    lblCycleCount = MakeLabel(this, QStringLiteral("lblCycleCount"), QString(), colours::Cyan, {4560, 120, 2895, 255});
    lblCycleCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cmdSaveReport = MakeButton(this, QStringLiteral("cmdSaveReport"), QStringLiteral("Save Report\u2026"),
                               {7560, 120, 1335, 495});

    frmNCPanels = MakeFrame(this, QStringLiteral("frmNCPanels"), QStringLiteral("Panels"), {240, 720, 5055, 6135});
    frmNCPXDevices = MakeFrame(this, QStringLiteral("frmNCPXDevices"), QStringLiteral("Pallix Devices"),
                               {5400, 720, 5055, 6135});
    frmPanel = MakeFrame(this, QStringLiteral("frmPanel"), QStringLiteral("Panel Status"), {240, 6960, 5055, 3495});
    frmPXStatus = MakeFrame(this, QStringLiteral("frmPXStatus"), QStringLiteral("Pallix Status"),
                            {5400, 6960, 5055, 3495});

    // The design holds element 0 of each grid array; load extends them.
    auto seed = [this](QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err,
                       const char* nodeName, const char* errName) {
        err.push_back(MakeLabel(frame, elementName(errName, 0), QStringLiteral(">99"), colours::Grey,
                                {360, 240, 300, 180}));
        node.push_back(MakeLabel(frame, elementName(nodeName, 0), QStringLiteral("01"), colours::Grey,
                                 {120, 240, 240, 180}));
        err.back()->setFont(gridFont(this));
        node.back()->setFont(gridFont(this));
    };
    seed(frmNCPanels, lblPanelNode, lblPanelComError, "lblPanelNode", "lblPanelComError");
    seed(frmNCPXDevices, lblNCPXNode, lblNCPXComError, "lblNCPXNode", "lblNCPXComError");

    cboPnlNode = new QComboBox(frmPanel);
    cboPnlNode->setObjectName(QStringLiteral("cboPnlNode"));
    placeTwips(cboPnlNode, 120, 360, 1455, 315);
    lblPnlConnection = MakeLabel(frmPanel, QStringLiteral("lblPnlConnection"), QString(), colours::LightGrey,
                                 {1800, 360, 1455, 255});
    lblPnlConnection->hide();
    frmRelayStatus = MakeFrame(frmPanel, QStringLiteral("frmRelayStatus"), QString(), {120, 720, 4815, 2655});
    frmRelayStatus->hide();
    lblRlySts.push_back(MakeLabel(frmRelayStatus, elementName("lblRlySts", 0), QStringLiteral("01"), colours::Grey,
                                  {90, 240, 435, 255}));

    BuildStationView(frmPXStatus, StationGeometry, this);

    connect(cmdStop, &QPushButton::clicked, this, &frmQNDTNetworkScan::cmdStop_Click);
    connect(cmdClearTotals, &QPushButton::clicked, this, &frmQNDTNetworkScan::cmdClearTotals_Click);
    connect(cmdFindLocal, &QPushButton::clicked, this, &frmQNDTNetworkScan::cmdFindLocal_Click);
    connect(cmdSaveReport, &QPushButton::clicked, this, &frmQNDTNetworkScan::cmdSaveReport_Click);
    connect(cboPnlNode, &QComboBox::activated, this, &frmQNDTNetworkScan::cboPnlNode_Click);
}

void frmQNDTNetworkScan::BuildGrid(QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err,
                                   const char* nodeName, const char* errName,
                                   void (frmQNDTNetworkScan::*click)(int), DeviceClass cls)
{
    const QFont small = gridFont(this);
    node.reserve(NetworkSlots);
    err.reserve(NetworkSlots);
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
        const int top = (i % GridRows) * GridRowTwips + 240;
        const int column = (i / GridRows) * GridColumnTwips;
        placeTwips(n, column + 240, top, 240, 180);
        placeTwips(e, column + 435, top, 300, 180);
        n->setText(QString::fromLatin1(Hex2(i + 1)));
        e->setText(QStringLiteral("---"));
        e->show();
        n->show();
        n->raise();  // the address overlaps its error label's edge
        connect(n, &QNLabel::clicked, this, [this, click, i] { (this->*click)(i); });
        setLiveToolTip(e, [this, cls, i] { return Health.summary({cls, i + 1}); });
    }
}

void frmQNDTNetworkScan::BuildRelayGrid()
{
    for (int i = 0; i < RelayCount; ++i) {
        if (i >= int(lblRlySts.size()))
            lblRlySts.push_back(MakeLabel(frmRelayStatus, elementName("lblRlySts", i), QString(), colours::Grey,
                                          {0, 0, 435, 255}));
        QNLabel* l = lblRlySts[std::size_t(i)];
        placeTwips(l, (i / 8) * 600 + 90, (i % 8) * 300 + 240, 435, 255);
        l->setText(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        l->show();
        connect(l, &QNLabel::clicked, this, [this, i] { lblRlySts_Click(i); });
    }
}

void frmQNDTNetworkScan::Form_Load()
{
    centreOnScreen(this);
    Scanning = false;
    BuildGrid(frmNCPanels, lblPanelNode, lblPanelComError, "lblPanelNode", "lblPanelComError",
              &frmQNDTNetworkScan::lblPanelNode_Click, DeviceClass::Panel);
    BuildGrid(frmNCPXDevices, lblNCPXNode, lblNCPXComError, "lblNCPXNode", "lblNCPXComError",
              &frmQNDTNetworkScan::lblNCPXNode_Click, DeviceClass::Station);
    BuildRelayGrid();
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

void frmQNDTNetworkScan::Form_Activate()
{
    ClearFound();
    ClearTotals();
    repaint();
    FindNodes();
}

void frmQNDTNetworkScan::ClearFound()
{
    PanelFound.fill(0);
    NCPXFound.fill(0);
}

NetworkFound frmQNDTNetworkScan::FoundTables()
{
    return {PanelFound.data(), NCPXFound.data()};
}

void frmQNDTNetworkScan::FindNodes()
{
    NetworkHooks hooks;
    hooks.probing = [this](NetworkKind kind, int slot) {
        ShowProbing((kind == NetworkKind::Panel ? lblPanelNode : lblNCPXNode)[std::size_t(slot)]);
    };
    hooks.done = [this](NetworkKind kind, int slot, bool ok, bool) {
        const bool panel = kind == NetworkKind::Panel;
        ShowProbed((panel ? lblPanelNode : lblNCPXNode)[std::size_t(slot)],
                   (panel ? lblPanelComError : lblNCPXComError)[std::size_t(slot)], ok);
    };
    NetworkDiscover(mod_, FoundTables(), hooks);
}

void frmQNDTNetworkScan::cmdFindLocal_Click()
{
    SetListIndex(cboPnlNode, 0);
    SetListIndex(cboPXNode, 0);
    FindNodes();
}

void frmQNDTNetworkScan::AddressLabelClick(NetworkKind kind, int Index)
{
    if (Index < 0 || Index >= NetworkSlots)
        return;
    const bool panel = kind == NetworkKind::Panel;
    std::int16_t& found = (panel ? PanelFound : NCPXFound)[std::size_t(Index)];
    if (Timer1->isActive()) {
        if (found)
            SetListIndex(panel ? cboPnlNode : cboPXNode, Index + 1);
        return;
    }
    // While stopped a click adds an address to the scan or leaves it out,
    // without a word on the bus.
    found = found ? 0 : True;
    ShowIncluded((panel ? lblPanelNode : lblNCPXNode)[std::size_t(Index)], found);
}

void frmQNDTNetworkScan::lblPanelNode_Click(int Index) { AddressLabelClick(NetworkKind::Panel, Index); }
void frmQNDTNetworkScan::lblNCPXNode_Click(int Index) { AddressLabelClick(NetworkKind::Station, Index); }

// ---------------------------------------------------------------- scan cycle

void frmQNDTNetworkScan::cmdStop_Click()
{
    if (Scanning) {
        Scanning = false;
        Timer1->stop();
        cmdStop->setText(QStringLiteral("Start"));
        cmdClearTotals->setEnabled(true);
        cmdFindLocal->setEnabled(true);
        cmdSaveReport->setEnabled(true);
        frmPanel->hide();
        frmPXStatus->hide();
        return;
    }
    Scanning = true;
    Timer1->start();
    cmdStop->setText(QStringLiteral("Stop"));
    cmdClearTotals->setEnabled(false);
    cmdFindLocal->setEnabled(false);
    cmdSaveReport->setEnabled(false);
    frmPanel->show();
    frmPXStatus->show();
    // An address left out of the scan while stopped cannot stay on view; one
    // added to it while on view shows its detail from now on.
    const int panel = cboPnlNode->currentIndex();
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

ScanSet frmQNDTNetworkScan::DevicesInScan() const
{
    ScanSet devices;
    for (int i = 0; i < NetworkSlots; ++i)
        if (PanelFound[std::size_t(i)])
            devices.push_back({DeviceClass::Panel, i + 1});
    for (int i = 0; i < NetworkSlots; ++i)
        if (NCPXFound[std::size_t(i)])
            devices.push_back({DeviceClass::Station, i + 1});
    return devices;
}

void frmQNDTNetworkScan::cmdSaveReport_Click()
{
    SaveScanReport(this, reporting_, QStringLiteral("Network scan"), CycleCount, DevicesInScan(), Health);
}

void frmQNDTNetworkScan::cmdClearTotals_Click()
{
    ClearTotals();
}

void frmQNDTNetworkScan::Timer1_Timer()
{
    ScanNodes();
}

void frmQNDTNetworkScan::ClearTotals()
{
    CycleCount = 0;
    lblCycleCount->setText(CycleCaption(CycleCount));
    Health.clear();
    for (int i = 0; i < NetworkSlots; ++i) {
        const auto s = std::size_t(i);
        ShowCleared(lblPanelComError[s], PanelFound[s], PanelComErr[s]);
    }
    for (int i = 0; i < NetworkSlots; ++i) {
        const auto s = std::size_t(i);
        ShowCleared(lblNCPXComError[s], NCPXFound[s], NCPXComErr[s]);
    }
}

void frmQNDTNetworkScan::ScanNodes()
{
    // A poll that failed because the PC lost its port says nothing about the
    // devices: the scan stops as Stop would, counts and colours as they stand.
    const auto stop = [this] { cmdStop_Click(); };
    if (CycleCount >= ScanCycleLimit || StopOnLostPort(mod_, Scanning, stop))
        return;
    ++CycleCount;
    lblCycleCount->setText(CycleCaption(CycleCount));
    NetworkHooks hooks;
    hooks.panelOnView = cboPnlNode->currentIndex() - 1;
    hooks.stationOnView = cboPXNode->currentIndex() - 1;
    hooks.pilots = [this] { return PilotValue(); };
    hooks.done = [this](NetworkKind kind, int slot, bool ok, bool onView) {
        Health.record({DeviceClassOf(kind), slot + 1}, ok, mod_.LastReplyUs);
        ShowPoll(kind, slot, ok, onView);
    };
    NetworkCycle(mod_, FoundTables(), hooks);
    StopOnLostPort(mod_, Scanning, stop);
}

void frmQNDTNetworkScan::ShowPoll(NetworkKind kind, int slot, bool ok, bool onView)
{
    const auto s = std::size_t(slot);
    if (kind == NetworkKind::Panel) {
        ShowPolled(lblPanelComError[s], ok, PanelComErr[s]);
        if (onView) {
            ShowConnection(lblPnlConnection, ok);
            if (ok)
                ShowRelayStates();
        }
        return;
    }
    ShowPolled(lblNCPXComError[s], ok, NCPXComErr[s]);
    if (onView) {
        ShowConnection(lblPXConnection, ok);
        if (ok)
            ShowStationReply(mod_.PXInputs, mod_.PXLevel02, mod_.PXLevel30);
    }
}

// ---------------------------------------------------------------- views

void frmQNDTNetworkScan::SetListIndex(QComboBox* picker, int index)
{
    // Setting the index from code runs the list's click handler, as a choice would.
    picker->setCurrentIndex(index);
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
    const bool shown = entry > 0 && PanelFound[std::size_t(entry - 1)];
    lblPnlConnection->setVisible(shown);
    frmRelayStatus->setVisible(shown);
}

void frmQNDTNetworkScan::cboPXNode_Click()
{
    const int entry = cboPXNode->currentIndex();
    if (entry > 0 && entry != stationView_) {
        stationView_ = entry;
        ShowStationUnknown();
    }
    ShowStationDetail(entry > 0 && NCPXFound[std::size_t(entry - 1)]);
}

void frmQNDTNetworkScan::ShowRelayStates()
{
    for (int j = 0; j < RelayCount; ++j) {
        const bool on = (mod_.PnlRlySts[std::size_t(j / 8)] >> (j % 8)) & 1;
        QNLabel* l = lblRlySts[std::size_t(j)];
        l->setBackColor(on ? colours::White : colours::Black);
        l->setForeColor(on ? colours::Black : colours::White);
    }
}

void frmQNDTNetworkScan::lblRlySts_Click(int Index)
{
    if (Index < 0 || Index >= RelayCount)
        return;
    // A relay shown off is switched on, one shown on off; one whose state is
    // not known yet is left alone.
    const QColor shown = lblRlySts[std::size_t(Index)]->backColor();
    if (shown == colours::Black)
        mod_.PnlRlyCmd[std::size_t(Index)] = RelayCmdOn;
    else if (shown == colours::White)
        mod_.PnlRlyCmd[std::size_t(Index)] = RelayCmdOff;
}

} // namespace qndt
