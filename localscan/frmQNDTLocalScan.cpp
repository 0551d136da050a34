/*
 * Builds and drives the local scan window on top of the ScanWindow base. The constructor lays out
 * four device lists (stations, dimmers, motor controllers, relays) and a detail view for each,
 * then ties each kind's tables, labels, picker and connection label together in lists_ before
 * loading the window. Discovery (FindNodes) and each poll cycle (PollDevices) hand the found
 * tables to the scan engine, with hooks that report probes and replies back to the slot labels.
 * The per-kind pickers choose which found device's controls are on view, and their handlers show
 * or hide those controls. Scroll bar levels and button commands wait in the window until
 * TakeValues hands them over at the engine's request.
 */
#include "frmQNDTLocalScan.h"

#include "modQNDT.h"
#include "scanlabels.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace qndt {

namespace {
constexpr std::int32_t MotorPos1Sec = 4106;  // 100A
constexpr std::int32_t MotorNeg1Sec = 8202;  // 200A

// The station view inside "Pallix Status".
const StationViewGeometry StationGeometry = [] {
    // Built once, during static initialisation, by an immediately called lambda.
    StationViewGeometry g;
    g.picker = {120, 240, 1575, 315};
    g.connection = {1800, 240, 1335, 315};
    g.option0 = {120, 660, 2400, 255};
    g.optionStep = 255;
    g.frmOn = {120, 1500, 3015, 3555};
    g.onInput0 = {240, 300, 375, 285};
    g.onPilot0 = {780, 300, 1215, 285};
    g.onStep = 390;
    g.vsPilot = {2280, 300, 255, 3015};
    g.frmOnOff = {120, 1500, 3015, 3555};
    g.onOffOn0 = {240, 360, 615, 285};
    g.onOffOff0 = {960, 360, 615, 285};
    g.onOffPilot0 = {1800, 360, 1095, 285};
    g.onOffStep = 780;
    g.frmPC = {120, 1500, 3015, 3555};
    g.lbl02Sec = {240, 360, 1215, 285};
    g.lbl30Sec = {1560, 360, 1215, 285};
    g.lbl02SecLevel = {240, 720, 1215, 285};
    g.lbl30SecLevel = {1560, 720, 1215, 285};
    return g;
}();
} // namespace

// The top row, the installation record's line along the foot of the window
// and its list where the status frames stand while running.
const ScanWindow::Layout Window {
    "frmQNDTLocalScan", QStringLiteral("Norvel Quenta Diagnostic Tool - Local Scan"), 8775, 10095, 1095,
    InstallationBus::Local, QStringLiteral("Local scan"),
    {240, 9870, 8295, 210}, {240, 4680, 8295, 5100}, {5400, 4050, 1335, 375}};

// The order matters. BuildLayout must run first, because lists_ copies the picker and connection
// pointers that it sets and takes the addresses of the label vectors it seeds. Form_Load then
// reads lists_ to build the lists.
frmQNDTLocalScan::frmQNDTLocalScan(modQNDT& mod, Dialogs& dialogs, QWidget* parent, ScanReporting reporting)
    : ScanWindow(mod, dialogs, parent, std::move(reporting), Window)
{
    BuildLayout();
    // Each entry gives a kind's slot count and its found and error tables. The entries must follow
    // DeviceKind order, since list() indexes lists_ by the kind's value. The counts 64, 16, 8 and
    // 16 match the array sizes in the header.
    lists_ = {{64, PXFound.data(), PXComErr.data(), &lblPXNode, &lblPXComError, cboPXNode, lblPXConnection},
              {16, DimFound.data(), DimComErr.data(), &lblDimNode, &lblDimComError, cboDONode, lblDOConnection},
              {8, MtrFound.data(), MtrComErr.data(), &lblMtrNode, &lblMtrComError, cboMONode, lblMOConnection},
              {16, RRFound.data(), RRComErr.data(), &lblRRNode, &lblRRComError, cboRRNode, lblRRConnection}};
    // Each list learns its own kind and the installation record kind that kind has on the local
    // bus.
    for (DeviceKind kind : LocalKinds) {
        list(kind).cls = kind;
        list(kind).record = RecordKindOf(kind, InstallationBus::Local);
    }
    // The detail frames, in the same kind order as lists_.
    statusFrames_ = {frmPXStatus, frmDO, frmMO, frmRR};
    Form_Load();
}

frmQNDTLocalScan::~frmQNDTLocalScan() = default;

// ---------------------------------------------------------------- layout

void frmQNDTLocalScan::BuildLayout()
{
    const auto frame = [this](const char* name, const char* caption, Place p) {
        return MakeFrame(this, QLatin1String(name), QLatin1String(caption), p);
    };
    frmPXDevices = frame("frmPXDevices", "Pallix Devices", {240, 840, 3255, 3735});
    frmDimmerDevices = frame("frmDimmerDevices", "Dimmer Devices", {3600, 840, 1575, 3735});
    frmMotorDevices = frame("frmMotorDevices", "Motor Devices", {5280, 840, 1575, 3735});
    frmRemoteRelays = frame("frmRemoteRelays", "Relay Devices", {6960, 840, 1575, 3735});
    frmPXStatus = frame("frmPXStatus", "Pallix Status", {240, 4680, 3255, 5175});
    frmDO = frame("frmDO", "Dimmer Control", {3600, 4680, 1575, 5175});
    frmMO = frame("frmMO", "Motor Control", {5280, 4680, 1575, 5175});
    frmRR = frame("frmRR", "Relay Control", {6960, 4680, 1575, 5175});

    // The design holds element 0 of each list array; load extends them.
    auto seed = [](std::vector<QNLabel*>& node, std::vector<QNLabel*>& err, QWidget* frame, const char* nodeName,
                   const char* errName) {
        // Element 0 gets only a placeholder caption and place; BuildDeviceList later places and
        // captions it like the others.
        node.push_back(
            MakeLabel(frame, elementName(nodeName, 0), QStringLiteral("01"), colours::Grey, {480, 360, 255, 195}));
        err.push_back(
            MakeLabel(frame, elementName(errName, 0), QStringLiteral(">99"), colours::Grey, {720, 360, 375, 195}));
    };
    seed(lblPXNode, lblPXComError, frmPXDevices, "lblPXNode", "lblPXComError");
    seed(lblDimNode, lblDimComError, frmDimmerDevices, "lblDimNode", "lblDimComError");
    seed(lblMtrNode, lblMtrComError, frmMotorDevices, "lblMtrNode", "lblMtrComError");
    seed(lblRRNode, lblRRComError, frmRemoteRelays, "lblRRNode", "lblRRComError");

    BuildStationView(frmPXStatus, StationGeometry, this);
    BuildDimmerView();
    BuildMotorView();
    BuildRelayView();
}

// Makes a detail view's device picker and connection label. The handler is tied to activated,
// which fires only on a user's choice and not on setCurrentIndex, which is why RunPickerClick
// exists.
void frmQNDTLocalScan::BuildPickerRow(QGroupBox* frame, QComboBox*& picker, const char* pickerName,
                                      QNLabel*& connection, const char* connectionName, void (frmQNDTLocalScan::*click)())
{
    picker = MakeList(frame, QLatin1String(pickerName), {60, 240, 1455, 315});
    connection = MakeLabel(frame, QLatin1String(connectionName), QString(), colours::LightGrey, {120, 660, 1335, 315});
    connect(picker, &QComboBox::activated, this, click);
}

void frmQNDTLocalScan::BuildDimmerView()
{
    BuildPickerRow(frmDO, cboDONode, "cboDONode", lblDOConnection, "lblDOConnection", &frmQNDTLocalScan::cboDONode_Click);
    // Four channels, 345 apart from left to right, each with its scroll bar below its numbered
    // label.
    for (int j = 0; j < 4; ++j) {
        lblDO[std::size_t(j)] =
            Named(new QNLabel(QString::number(j + 1), frmDO), elementName("lblDO", j), {150 + 345 * j, 1140, 255, 255});
        lblDO[std::size_t(j)]->setAlignment(Qt::AlignCenter);
        vsDO[std::size_t(j)] = MakeScrollBar(frmDO, elementName("vsDO", j), {150 + 345 * j, 1440, 255, 3540});
    }
}

void frmQNDTLocalScan::BuildMotorView()
{
    BuildPickerRow(frmMO, cboMONode, "cboMONode", lblMOConnection, "lblMOConnection", &frmQNDTLocalScan::cboMONode_Click);
    for (int i = 0; i < 8; ++i) {
        // Two buttons per output: an even i is positive and an odd i negative, so i / 2 + 1 is the
        // output number; i = 5 gives "Out 3 Neg 1Sec".
        const QString caption = QStringLiteral("Out %1 %2 1Sec").arg(i / 2 + 1).arg(i % 2 ? "Neg" : "Pos");
        cmdMOCmd[std::size_t(i)] =
            MakeButton(frmMO, elementName("cmdMOCmd", i), caption, {120, 1140 + 480 * i, 1335, 405});
        // i is captured by value, so each button reports its own index.
        connect(cmdMOCmd[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdMOCmd_Click(i); });
    }
}

void frmQNDTLocalScan::BuildRelayView()
{
    BuildPickerRow(frmRR, cboRRNode, "cboRRNode", lblRRConnection, "lblRRConnection", &frmQNDTLocalScan::cboRRNode_Click);
    for (int k = 0; k < 4; ++k) {
        lblRRStatus[std::size_t(k)] = MakeLabel(frmRR, elementName("lblRRStatus", k), QStringLiteral("Relay %1").arg(k + 1),
                                                colours::White, {120, 1140 + 960 * k, 1335, 285});
        for (int side = 0; side < 2; ++side) {
            // Button 2k is relay k + 1 Off and button 2k + 1 is its On, so relay 3 (k = 2) has Off
            // at 4 and On at 5.
            const int i = 2 * k + side;
            cmdRRCmd[std::size_t(i)] = MakeButton(frmRR, elementName("cmdRRCmd", i),
                                                  side == 0 ? QStringLiteral("Off") : QStringLiteral("On"),
                                                  {120 + 720 * side, 1470 + 960 * k, 615, 405});
            connect(cmdRRCmd[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdRRCmd_Click(i); });
        }
    }
}

// Makes or reuses the node and error labels for every slot of a kind. It places them, captions
// each node with its one-based number, resets the error text to "---" and sends slot i's click to
// click(i) through WireSlot. With columns set, slots fill groups of 16 top to bottom, each group
// 720 to the right of the last; otherwise all slots stand in one column.
void frmQNDTLocalScan::BuildDeviceList(DeviceKind kind, QGroupBox* frame, const char* nodeName, const char* errName,
                                       bool columns, void (frmQNDTLocalScan::*click)(int))
{
    std::vector<QNLabel*>& node = *list(kind).node;
    std::vector<QNLabel*>& err = *list(kind).err;
    for (int i = 0; i < list(kind).count; ++i) {
        if (i >= int(node.size())) {
            // New elements copy element 0, then get their own place and caption.
            node.push_back(MakeLabel(frame, elementName(nodeName, i), QString(), colours::Grey, {0, 0, 255, 195}));
            err.push_back(MakeLabel(frame, elementName(errName, i), QString(), colours::Grey, {0, 0, 375, 195}));
        }
        QNLabel* n = node[std::size_t(i)];
        QNLabel* e = err[std::size_t(i)];
        // Example: station slot 20 with columns falls in group 20 / 16 = 1, so its node is at left
        // 960, and on row 20 % 16 = 4, so top is 360 + 195 * 4 = 1140.
        const int top = 360 + 195 * (i % 16);
        const int nodeLeft = columns ? 240 + 720 * (i / 16) : 480;
        const int errLeft = columns ? 480 + 720 * (i / 16) : 720;
        PlaceControl(n, {nodeLeft, top, 255, 195});
        PlaceControl(e, {errLeft, top, 375, 195});
        n->setText(QString::fromLatin1(Hex2(i + 1)));
        e->setText(QStringLiteral("---"));
        n->show();
        e->show();
        WireSlot(std::size_t(kind), i, [this, click, i] { (this->*click)(i); });
    }
}

// Runs once, from the constructor, after lists_ is set. It leaves every detail frame hidden and
// every picker at entry 0, so no device is on view until one is chosen.
void frmQNDTLocalScan::Form_Load()
{
    centreOnScreen(this);
    Scanning = false;
    BuildDeviceList(DeviceKind::Station, frmPXDevices, "lblPXNode", "lblPXComError", true,
                    &frmQNDTLocalScan::lblPXNode_Click);
    BuildDeviceList(DeviceKind::Dimmer, frmDimmerDevices, "lblDimNode", "lblDimComError", false,
                    &frmQNDTLocalScan::lblDimNode_Click);
    BuildDeviceList(DeviceKind::Motor, frmMotorDevices, "lblMtrNode", "lblMtrComError", false,
                    &frmQNDTLocalScan::lblMtrNode_Click);
    BuildDeviceList(DeviceKind::Relay, frmRemoteRelays, "lblRRNode", "lblRRComError", false,
                    &frmQNDTLocalScan::lblRRNode_Click);
    StackInputViews();
    // Entry n of a picker stands for slot n - 1 throughout this window, and entry 0 stands for no
    // slot.
    FillPicker(cboPXNode, QStringLiteral("Pallix: "), 64);
    SetListIndex(cboPXNode, 0);
    FillPicker(cboDONode, QStringLiteral("Device: "), 16);
    SetListIndex(cboDONode, 0);
    FillPicker(cboMONode, QStringLiteral("Device: "), 8);
    SetListIndex(cboMONode, 0);
    FillPicker(cboRRNode, QStringLiteral("Device: "), 16);
    SetListIndex(cboRRNode, 0);
    frmPXStatus->hide();
    frmDO->hide();
    frmMO->hide();
    frmRR->hide();
    cmdClearTotals->setEnabled(false);
    // Discovery starts once the window is drawn on screen, so its probes can be seen.
    runWhenFirstDrawn(this, [this] { Form_Activate(); });
}

// ---------------------------------------------------------------- discovery

void frmQNDTLocalScan::ClearFound()
{
    // Empties all four found tables and calls forget on the installation record, ready for a fresh
    // discovery.
    PXFound.fill(0);
    DimFound.fill(0);
    MtrFound.fill(0);
    RRFound.fill(0);
    Record->forget();
}

LocalFound frmQNDTLocalScan::FoundTables()
{
    // Raw pointers into the window's own arrays, valid only while this window lives.
    return {PXFound.data(), DimFound.data(), MtrFound.data(), RRFound.data()};
}

void frmQNDTLocalScan::FindNodes()
{
    // The probing and done hooks mark each slot's label as it is tried and answered, and stop lets
    // the base class cut discovery short; the record is refreshed afterwards however discovery
    // ended.
    LocalHooks hooks;
    hooks.probing = [this](DeviceKind kind, int slot) { ShowSlotProbing(std::size_t(kind), slot); };
    hooks.done = [this](DeviceKind kind, int slot, bool ok) { ShowSlotProbed(std::size_t(kind), slot, ok); };
    hooks.stop = [this] { return DiscoveryStop(); };
    LocalDiscover(mod_, FoundTables(), hooks);
    Record->refresh();
}

// ---------------------------------------------------------------- scan cycle

void frmQNDTLocalScan::ShowViewsAtStart()
{
    // A device left out of the scan while stopped cannot stay on view; one
    // added to it while on view shows its controls from now on.
    for (const DeviceList& k : lists_) {
        // If the slot behind the current entry is no longer found, the picker falls back to entry
        // 0. RunPickerClick is needed because setCurrentIndex does not fire activated.
        const int index = k.picker->currentIndex();
        if (index >= 1 && !k.found[index - 1])
            k.picker->setCurrentIndex(0);
        RunPickerClick(k.picker);
    }
}

void frmQNDTLocalScan::PollDevices()
{
    LocalHooks hooks;
    // The slot on view is the picker entry minus one, so entry 0 gives -1.
    hooks.onView = [this](DeviceKind kind) { return list(kind).picker->currentIndex() - 1; };
    hooks.takeValues = [this](DeviceKind kind) { return TakeValues(kind); };
    hooks.done = [this](DeviceKind kind, int slot, bool ok) {
        // Tells ShowSlotPoll whether the polled slot is the one whose picker entry, slot + 1, is
        // on view.
        ShowSlotPoll(std::size_t(kind), slot, ok, list(kind).picker->currentIndex() == slot + 1);
    };
    LocalCycle(mod_, FoundTables(), hooks);
}

// Gathers what is to be sent to a device of the given kind from the window's controls and pending
// commands.
LocalValues frmQNDTLocalScan::TakeValues(DeviceKind kind)
{
    LocalValues v;
    switch (kind) {
    case DeviceKind::Station: v.pilots = PilotValue(); break;
    case DeviceKind::Dimmer:
        for (std::size_t j = 0; j < 4; ++j)
            v.levels[j] = std::int16_t(255 - vsDO[j]->value());
        break;
    case DeviceKind::Motor: std::swap(v.motor, PendingMOCmd); break;  // sent once, whatever the outcome
    case DeviceKind::Relay: std::swap(v.relay, PendingRRCmd); break;
    case DeviceKind::Panel: break;  // not on this bus
    }
    return v;
}

// Only station and relay replies are drawn here; for dimmers and motors this method does nothing.
void frmQNDTLocalScan::ShowReply(std::size_t kind)
{
    if (kind == std::size_t(DeviceKind::Station))
        ShowStationReply(mod_.PXInputs, mod_.PXLevel02, mod_.PXLevel30);
    else if (kind == std::size_t(DeviceKind::Relay))
        ShowRelayReply();
}

// ---------------------------------------------------------------- views

void frmQNDTLocalScan::RunPickerClick(QComboBox* picker)
{
    // Runs a picker's handler as if the user had chosen its entry; any picker other than the first
    // three is taken to be the relay picker.
    if (picker == cboPXNode)
        cboPXNode_Click();
    else if (picker == cboDONode)
        cboDONode_Click();
    else if (picker == cboMONode)
        cboMONode_Click();
    else
        cboRRNode_Click();
}

bool frmQNDTLocalScan::DeviceShown(DeviceKind kind) const
{
    const DeviceList& k = list(kind);
    const int index = k.picker->currentIndex();
    // True only when the picker names an entry within the kind's slots whose found flag is
    // nonzero; entry 3 of the motor picker checks MtrFound[2].
    return index >= 1 && index <= k.count && k.found[index - 1];
}

void frmQNDTLocalScan::ShowNewDeviceUnknown(DeviceKind kind)
{
    // Nothing of the previous device stays on view for another: until its
    // first reply the new one's connection, inputs, levels and relays are
    // unknown.
    const DeviceList& k = list(kind);
    const int entry = k.picker->currentIndex();
    int& onView = onView_[std::size_t(kind)];
    // Entry 0, or choosing again the device already on view, changes nothing, so the view keeps
    // its last replies. onView_ starts at 0, so the first real choice always counts as new.
    if (entry < 1 || entry == onView)
        return;
    onView = entry;
    ShowConnectionUnknown(k.connection);
    if (kind == DeviceKind::Station) {
        ShowStationUnknown();
    } else if (kind == DeviceKind::Relay) {
        for (int j = 0; j < 4; ++j) {
            // Each relay label loses its last colours and goes back to its plain caption.
            ShowUnknown(lblRRStatus[std::size_t(j)]);
            lblRRStatus[std::size_t(j)]->setText(QStringLiteral("Relay %1").arg(j + 1));
        }
    }
}

void frmQNDTLocalScan::cboPXNode_Click()
{
    ShowNewDeviceUnknown(DeviceKind::Station);
    ShowStationDetail(DeviceShown(DeviceKind::Station));
}

void frmQNDTLocalScan::cboDONode_Click()
{
    ShowNewDeviceUnknown(DeviceKind::Dimmer);
    const bool shown = DeviceShown(DeviceKind::Dimmer);
    // The scroll bars keep their values when another dimmer is chosen; only their visibility
    // follows the choice.
    lblDOConnection->setVisible(shown);
    for (int j = 0; j < 4; ++j) {
        lblDO[std::size_t(j)]->setVisible(shown);
        vsDO[std::size_t(j)]->setVisible(shown);
    }
}

void frmQNDTLocalScan::cboMONode_Click()
{
    ShowNewDeviceUnknown(DeviceKind::Motor);
    const bool shown = DeviceShown(DeviceKind::Motor);
    lblMOConnection->setVisible(shown);
    for (QPushButton* b : cmdMOCmd)
        b->setVisible(shown);
}

void frmQNDTLocalScan::cboRRNode_Click()
{
    ShowNewDeviceUnknown(DeviceKind::Relay);
    const bool shown = DeviceShown(DeviceKind::Relay);
    lblRRConnection->setVisible(shown);
    for (QNLabel* l : lblRRStatus)
        l->setVisible(shown);
    for (QPushButton* b : cmdRRCmd)
        b->setVisible(shown);
}

void frmQNDTLocalScan::cmdMOCmd_Click(int Index)
{
    // Queues a one-second command for output Index / 2: MotorPos1Sec for an even Index and
    // MotorNeg1Sec for an odd one, so button 5 sets PendingMOCmd[2] to MotorNeg1Sec. Nothing is
    // sent here; a second click before TakeValues runs overwrites the first.
    PendingMOCmd[std::size_t(Index / 2)] = Index % 2 == 0 ? MotorPos1Sec : MotorNeg1Sec;
}

void frmQNDTLocalScan::cmdRRCmd_Click(int Index)
{
    // Only one relay command is held at a time, the bit for button Index: button 5 (relay 3 On)
    // gives 0x20. A later click before the poll replaces it rather than adding a bit.
    PendingRRCmd = std::int16_t(1 << Index);
}

void frmQNDTLocalScan::lblPXNode_Click(int Index) { NodeLabelClick(std::size_t(DeviceKind::Station), Index); }
void frmQNDTLocalScan::lblDimNode_Click(int Index) { NodeLabelClick(std::size_t(DeviceKind::Dimmer), Index); }
void frmQNDTLocalScan::lblMtrNode_Click(int Index) { NodeLabelClick(std::size_t(DeviceKind::Motor), Index); }
void frmQNDTLocalScan::lblRRNode_Click(int Index) { NodeLabelClick(std::size_t(DeviceKind::Relay), Index); }

void frmQNDTLocalScan::ShowRelayReply()
{
    for (int j = 0; j < 4; ++j) {
        QNLabel* l = lblRRStatus[std::size_t(j)];
        // Bit j of RlySts is relay j + 1; RlySts = 5 shows relays 1 and 3 On, black on white, and
        // relays 2 and 4 Off, white on black.
        const bool on = (mod_.RlySts >> j) & 1;
        l->setText(QStringLiteral("Relay %1 %2").arg(j + 1).arg(on ? QStringLiteral("On") : QStringLiteral("Off")));
        l->setBackColor(on ? colours::White : colours::Black);
        l->setForeColor(on ? colours::Black : colours::White);
    }
}

} // namespace qndt
