/*
 * Runs the part of the two scan windows that they share. It builds the top row and the
 * installation record's controls, and it runs discovery through the window's FindNodes with the
 * window held busy. It also drives the cycle timer, whose ticks count a cycle, let the window poll
 * its lists, and then refresh the record. Probe and poll results for each slot pass through
 * ShowSlotProbed and ShowSlotPoll, which update the label colours, the Health totals and the
 * record's watch together. The found and comErr arrays of each DeviceList belong to the derived
 * window; this code reads and writes them by slot, where slot i is address i + 1.
 */
#include "scanwindow.h"

#include "heldticks.h"
#include "modQNDT.h"
#include "scanengine.h"
#include "scanlabels.h"
#include "trafficwindow.h"
#include "widgets.h"
#include "windowbusy.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace qndt {

namespace {
// The value stored in found when a node is added by hand; any non-zero value counts as in the
// scan.
constexpr std::int16_t True = -1;
const QColor NothingFoundText {176, 0, 0};
// "Save Report…" stands beside the cycle label, as tall as it; the
// installation record's buttons side by side beneath both, clear of them,
// the same in both windows.
constexpr int SaveReportHeight = 255;
constexpr Place SaveInstallationPlace {4560, 405, 1740, 300};
constexpr Place CompareWithPlace {6360, 405, 1560, 300};
} // namespace

ScanWindow::ScanWindow(modQNDT& mod, Dialogs& dialogs, QWidget* parent, ScanReporting reporting,
                       const Layout& layout)
    : QDialog(parent), mod_(mod), dialogs_(dialogs), reporting_(std::move(reporting)), tool_(layout.tool)
{
    setObjectName(QLatin1String(layout.name));
    setWindowTitle(layout.caption);
    setFixedSize(twips(layout.width), twips(layout.height));
    // The layout is a fixed grid; a compact font keeps every caption inside
    // it whatever the application font is.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    plainInput(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(ScanCycleIntervalMs);
    connectTicks(Timer1, [this] { Timer1_Timer(); });

    cmdStop = MakeButton(this, QStringLiteral("cmdStop"), QStringLiteral("Start"), {240, 120, 1335, 495});
    cmdClearTotals = MakeButton(this, QStringLiteral("cmdClearTotals"), QStringLiteral("Clear Totals"),
                                {1680, 120, 1335, 495});
    cmdFindLocal = MakeButton(this, QStringLiteral("cmdFindLocal"), QStringLiteral("Rescan To Find Devices"),
                              {3120, 120, 1335, 495});
    lblCycleCount = MakeLabel(this, QStringLiteral("lblCycleCount"), QString(), colours::Cyan, {4560, 120, 2895, 255});
    lblCycleCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cmdSaveReport = MakeButton(this, QStringLiteral("cmdSaveReport"), QStringLiteral("Save Report\u2026"),
                               {7560, 120, layout.saveReportWidth, SaveReportHeight});
    Record = new InstallationRecordView(this, dialogs_, layout.bus, reporting_, layout.tool,
                                        [this](RecordKey key) { return InScan(key); });
    // The record speaks in RecordKey, so each key is turned into a DeviceId through KindOf before
    // Confirm asks it. The answers come back in key order.
    Record->setConfirm([this](const std::vector<RecordKey>& keys) {
        ScanSet devices;
        for (const RecordKey& key : keys)
            devices.push_back({KindOf(key.kind), key.address});
        return Confirm(devices);
    });
    Record->place(SaveInstallationPlace, CompareWithPlace, layout.differencesLine, layout.differencesList);
    // Over the record's line, which says no more than it when nothing answers.
    lblNothingFound = Named(new QLabel(this), QStringLiteral("lblNothingFound"), layout.differencesLine);
    lblNothingFound->setTextFormat(Qt::PlainText);
    lblNothingFound->setAutoFillBackground(true);
    QPalette p = lblNothingFound->palette();
    p.setColor(QPalette::WindowText, NothingFoundText);
    lblNothingFound->setPalette(p);
    lblNothingFound->setText(
        QStringLiteral("No device answered: check the cable, the port chosen and the interface's power, then rescan."));
    lblNothingFound->hide();

    cmdTraffic = AddTrafficButton(this, mod_, dialogs_, layout.traffic);

    connect(cmdStop, &QPushButton::clicked, this, &ScanWindow::cmdStop_Click);
    connect(cmdClearTotals, &QPushButton::clicked, this, &ScanWindow::cmdClearTotals_Click);
    connect(cmdFindLocal, &QPushButton::clicked, this, &ScanWindow::cmdFindLocal_Click);
    connect(cmdSaveReport, &QPushButton::clicked, this, &ScanWindow::cmdSaveReport_Click);
}

ScanWindow::~ScanWindow() = default;

// ---------------------------------------------------------------- discovery

void ScanWindow::Form_Activate()
{
    // ClearFound runs first, so ClearTotals then greys every error label. repaint shows that
    // cleared state before Discover holds the window.
    ClearFound();
    ClearTotals();
    repaint();
    Discover();
}

void ScanWindow::cmdFindLocal_Click()
{
    // Index 0 is "Select Node"; going through SetListIndex runs each list's click handler, just as
    // choosing it would.
    for (const DeviceList& l : lists_)
        SetListIndex(l.picker, 0);
    Discover();
}

void ScanWindow::Discover()
{
    WindowBusy busy(this);
    // busy_ points to the stack object only while FindNodes runs, and is reset before busy goes
    // out of scope, so DiscoveryStop never reads a dead object.
    busy_ = &busy;
    FindNodes();
    busy_ = nullptr;
    if (busy.closeRequested())
        return;  // the window closes as busy ends
    // The hint shows only after an empty discovery with the port still held; a lost port gets no
    // cable advice.
    lblNothingFound->setVisible(DevicesInScan().empty() && !mod_.PortLost());
}

bool ScanWindow::DiscoveryStop()
{
    // This is false whenever no discovery is running.
    return busy_ && busy_->stop();
}

void ScanWindow::WireSlot(std::size_t list, int slot, std::function<void()> click)
{
    const DeviceList& l = lists_[list];
    QNLabel* n = (*l.node)[std::size_t(slot)];
    // Qt calls the two connections in the order they were made, so the window's own handler runs
    // before the traffic window is pointed at the address.
    connect(n, &QNLabel::clicked, this, std::move(click));
    // After the label's own handler: an open traffic window lists its address.
    connect(n, &QNLabel::clicked, this, [this, slot] {
        if (TrafficWindow* traffic = OpenTrafficWindow(this))
            traffic->showAddress(slot + 1);
    });
    const DeviceId device {l.cls, slot + 1};
    // Both tooltips are computed when shown, so they follow the current Health totals and record.
    setLiveToolTip((*l.err)[std::size_t(slot)], [this, device] { return Health.summary(device); });
    const RecordKey key {l.record, slot + 1};
    setLiveToolTip(n, [this, key] { return Record->toolTipAt(key); });
}

void ScanWindow::ShowSlotProbing(std::size_t list, int slot)
{
    ShowProbing((*lists_[list].node)[std::size_t(slot)]);
}

void ScanWindow::ShowSlotProbed(std::size_t list, int slot, bool ok)
{
    const DeviceList& l = lists_[list];
    ShowProbed((*l.node)[std::size_t(slot)], (*l.err)[std::size_t(slot)], ok);
    Record->heard({l.record, slot + 1}, ok);
}

void ScanWindow::NodeLabelClick(std::size_t list, int Index)
{
    DeviceList& l = lists_[list];
    if (Index < 0 || Index >= l.count)
        return;
    // While running, clicking a node in the scan selects it in the picker (Index + 1, past "Select
    // Node"); clicking a node outside the scan does nothing.
    if (Timer1->isActive()) {
        if (l.found[Index])
            SetListIndex(l.picker, Index + 1);
        return;
    }
    // This toggles between 0 and True. The record then refreshes so its differences follow the
    // change made by hand.
    l.found[Index] = l.found[Index] ? 0 : True;
    ShowIncluded((*l.node)[std::size_t(Index)], l.found[Index]);
    Record->refresh();
}

void ScanWindow::SetListIndex(QComboBox* picker, int index)
{
    picker->setCurrentIndex(index);
    RunPickerClick(picker);
}

// ---------------------------------------------------------------- scan cycle

void ScanWindow::cmdStop_Click()
{
    if (Scanning) {
        Scanning = false;
        Timer1->stop();
        cmdStop->setText(QStringLiteral("Start"));
        ShowRunning(false);
        return;
    }
    Scanning = true;
    Timer1->start();
    cmdStop->setText(QStringLiteral("Stop"));
    ShowRunning(true);
    // This runs after the timer starts and the controls are switched, so the views can drop any
    // node taken out of the scan while stopped.
    ShowViewsAtStart();
}

void ScanWindow::ShowRunning(bool running)
{
    cmdClearTotals->setEnabled(!running);
    cmdFindLocal->setEnabled(!running);
    cmdSaveReport->setEnabled(!running);
    Record->setScanning(running);
    // The frames show only while running; while stopped, the record's list uses the space they
    // leave.
    for (QGroupBox* f : statusFrames_)
        f->setVisible(running);
}

ScanSet ScanWindow::DevicesInScan() const
{
    ScanSet devices;
    for (const DeviceList& l : lists_)
        for (int i = 0; i < l.count; ++i)
            if (l.found[i])
                devices.push_back({l.cls, i + 1});
    return devices;
}

bool ScanWindow::InScan(RecordKey key) const
{
    for (const DeviceList& l : lists_)
        if (l.record == key.kind)
            return key.address >= 1 && key.address <= l.count && l.found[key.address - 1];
    return false;
}

DeviceKind ScanWindow::KindOf(RecordKind kind) const
{
    for (const DeviceList& l : lists_)
        if (l.record == kind)
            return l.cls;
    // If no list holds this record kind, Station is returned.
    return DeviceKind::Station;
}

std::vector<bool> ScanWindow::Confirm(const ScanSet& devices)
{
    // The window is held while it asks, as during a discovery.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // answered has one entry per device, in the order given; cmdSaveReport_Click pairs them by
    // index.
    Confirmer ask(mod_);
    std::vector<bool> answered;
    for (const DeviceId& id : devices)
        answered.push_back(ask(id.kind, std::int16_t(id.address)));
    // This restores the cursor set above, after every device has been asked.
    QApplication::restoreOverrideCursor();
    return answered;
}

void ScanWindow::cmdSaveReport_Click()
{
    // What answered when last asked is asked once more before the report
    // shows it answering: a late reply at its turn would make a phantom "ok".
    // The rest is listed as it stands without a word on the bus.
    auto unconfirmedOf = [this](const ScanSet&) {
        ScanSet asked;
        // Only keys that the watch lists as answering and that are still in the scan are asked
        // again.
        for (const RecordKey& key : Record->watch().answering([this](RecordKey k) { return InScan(k); }))
            asked.push_back({KindOf(key.kind), key.address});
        const std::vector<bool> answered = Confirm(asked);
        ScanSet unconfirmed;
        for (std::size_t k = 0; k < asked.size(); ++k)
            if (!answered[k])
                unconfirmed.push_back(asked[k]);
        return unconfirmed;
    };
    // comparison() is empty without a record, so the report then leaves out the record section.
    SaveScanReport(this, dialogs_, reporting_, tool_, CycleCount, DevicesInScan(), Health, Record->comparison(),
                   unconfirmedOf);
}

void ScanWindow::cmdClearTotals_Click()
{
    ClearTotals();
}

void ScanWindow::Timer1_Timer()
{
    ScanNodes();
}

void ScanWindow::ClearTotals()
{
    CycleCount = 0;
    lblCycleCount->setText(CycleCaption(CycleCount));
    Health.clear();
    for (const DeviceList& l : lists_)
        for (int i = 0; i < l.count; ++i)
            ShowCleared((*l.err)[std::size_t(i)], l.found[i], l.comErr[i]);
}

void ScanWindow::ScanNodes()
{
    // A poll that failed because the PC lost its port says nothing about the
    // devices: the scan stops as Stop would, counts and colours as they stand.
    const auto stop = [this] { cmdStop_Click(); };
    // Once the count reaches ScanCycleLimit, ticks no longer count or poll.
    if (CycleCount >= ScanCycleLimit || StopOnLostPort(mod_, Scanning, stop))
        return;
    ++CycleCount;
    lblCycleCount->setText(CycleCaption(CycleCount));
    PollDevices();
    // The refresh comes after every heard() of the cycle, so the differences reflect a whole
    // cycle.
    Record->refresh();
    // This is checked again so a port lost during this cycle's polls stops the scan now rather
    // than at the next tick.
    StopOnLostPort(mod_, Scanning, stop);
}

void ScanWindow::ShowSlotPoll(std::size_t list, int slot, bool ok, bool onView)
{
    const DeviceList& l = lists_[list];
    // The device's totals take the reply time, and the record takes the answer, before the label
    // changes.
    Health.record({l.cls, slot + 1}, ok, mod_.LastReplyUs);
    Record->heard({l.record, slot + 1}, ok);
    ShowPolled((*l.err)[std::size_t(slot)], ok, l.comErr[slot]);
    // A slot not on view only updates its error label; the connection label and reply detail
    // belong to the node on view.
    if (!onView)
        return;
    ShowConnection(l.connection, ok);
    if (ok)
        ShowReply(list);
}

} // namespace qndt
