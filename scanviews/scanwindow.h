#pragma once

// What the two scan windows share: the top row (Start/Stop, "Clear Totals",
// the rescan button, the cycle label, "Save Report…"), the cycle timer, the
// cycle count and error totals of their device lists, the head of a cycle,
// the station view and the installation record. Each window adds its lists,
// its views and the cycle's body.

#include "devicehealth.h"
#include "installationview.h"
#include "scanreport.h"
#include "stationview.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace qndt {

class modQNDT;
class QNLabel;
class WindowBusy;

class ScanWindow : public QDialog, public StationView {
    Q_OBJECT
public:
    // What differs in the windows' frames: name, caption, size, the width
    // of "Save Report…" and where the installation record's controls go.
    struct Layout {
        const char* name;
        QString caption;
        int width, height;  // twips
        int saveReportWidth;
        InstallationBus bus;
        QString tool;  // "Local scan": the report's and the record's name for the window
        Place differencesLine, differencesList;
        Place traffic;  // the "Traffic…" button, in free space
    };

    ~ScanWindow() override;

    // Handlers, named as the windows' design names them.
    void Form_Activate();
    void cmdStop_Click();
    void cmdClearTotals_Click();
    void cmdFindLocal_Click();
    void cmdSaveReport_Click();
    void Timer1_Timer();

    // Procedures.
    virtual void ClearFound() = 0;
    void ClearTotals();
    virtual void FindNodes() = 0;
    void ScanNodes();

    bool Scanning = false;
    std::int32_t CycleCount = 0;

    QPushButton* cmdStop;
    QPushButton* cmdClearTotals;
    QPushButton* cmdFindLocal;
    QPushButton* cmdSaveReport;  // the health report, in the top row's free space
    QPushButton* cmdTraffic;     // the exchanges, in a window beside this one
    QNLabel* lblCycleCount;
    QTimer* Timer1;
    // Said along the window's foot after a discovery that found nothing.
    QLabel* lblNothingFound;

    // How each device has answered since the totals were cleared; shown as
    // the tooltip of its error label.
    DeviceHealth Health;
    // The installation record the scan is held against: its buttons and
    // differences in the window's free space, and the node labels' tooltips.
    InstallationRecordView* Record;

protected:
    // One list of devices or addresses in the scan, with the picker and the
    // connection label of its view. Slot i stands for address i + 1.
    struct DeviceList {
        int count = 0;
        std::int16_t* found = nullptr;  // non-zero: in the scan
        std::int16_t* comErr = nullptr;
        std::vector<QNLabel*>* node = nullptr;
        std::vector<QNLabel*>* err = nullptr;
        QComboBox* picker = nullptr;
        QNLabel* connection = nullptr;
        DeviceKind cls {};
        RecordKind record {};
    };

    // Builds the top row and the record's controls; the window builds the rest.
    ScanWindow(modQNDT& mod, Dialogs& dialogs, QWidget* parent, ScanReporting reporting, const Layout& layout);

    // Discovery's stop hook: true once the window was asked to close while
    // discovery held it (it closes when discovery has ended).
    bool DiscoveryStop();

    // The window's lists in the order they are cleared, reported and polled.
    std::vector<DeviceList> lists_;

    // The status frames shown while the scan runs.
    std::vector<QGroupBox*> statusFrames_;

    // Setting the index from code runs the list's click handler, as a choice would.
    void SetListIndex(QComboBox* picker, int index);
    virtual void RunPickerClick(QComboBox* picker) = 0;
    // At Start: a node left out of the scan while stopped cannot stay on
    // view; one added to it while on view shows its detail from now on.
    virtual void ShowViewsAtStart() = 0;
    // The cycle's polls, after its head has counted it.
    virtual void PollDevices() = 0;
    // After a good poll of the node on view of list.
    virtual void ShowReply(std::size_t list) = 0;

    // A list's slot: its labels' clicks and tooltips.
    void WireSlot(std::size_t list, int slot, std::function<void()> click);
    // Discovery of a list's slot: before its probe, and its answer.
    void ShowSlotProbing(std::size_t list, int slot);
    void ShowSlotProbed(std::size_t list, int slot, bool ok);
    // A poll of a list's slot in the cycle.
    void ShowSlotPoll(std::size_t list, int slot, bool ok, bool onView);
    // A click on a node label: while running it puts a node in the scan on
    // view; while stopped it adds the node to the scan or leaves it out,
    // without a word on the bus.
    void NodeLabelClick(std::size_t list, int Index);

    modQNDT& mod_;
    Dialogs& dialogs_;
    ScanReporting reporting_;

private:
    // FindNodes, with the window busy meanwhile, then what it found said.
    void Discover();
    ScanSet DevicesInScan() const;
    // Asks each device once more on a quiet line, as anything that lists what
    // was found does; true for each that answered inside its window.
    std::vector<bool> Confirm(const ScanSet& devices);
    DeviceKind KindOf(RecordKind kind) const;
    bool InScan(RecordKey key) const;
    void ShowRunning(bool running);

    QString tool_;
    WindowBusy* busy_ = nullptr;  // while discovery runs
};

} // namespace qndt
