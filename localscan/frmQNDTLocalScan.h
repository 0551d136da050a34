#pragma once

#include "devicehealth.h"
#include "scanreport.h"
#include "scanengine.h"
#include "stationview.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace qndt {

class modQNDT;
class QNLabel;

// Local scan: finds the stations, dimmers, motor controllers and relay
// devices on the device bus, polls them in a cycle with error totals, and
// shows and drives one device of each kind.
class frmQNDTLocalScan : public QDialog, public StationView {
    Q_OBJECT
public:
    explicit frmQNDTLocalScan(modQNDT& mod, QWidget* parent = nullptr, ScanReporting reporting = {});
    ~frmQNDTLocalScan() override;

    // Handlers, named as the window's design names them.
    void Form_Activate();
    void cmdStop_Click();
    void cmdClearTotals_Click();
    void cmdFindLocal_Click();
    void cmdSaveReport_Click();
    void Timer1_Timer();
    void cboPXNode_Click() override;
    void cboDONode_Click();
    void cboMONode_Click();
    void cboRRNode_Click();
    void cmdMOCmd_Click(int Index);
    void cmdRRCmd_Click(int Index);
    void lblPXNode_Click(int Index);
    void lblDimNode_Click(int Index);
    void lblMtrNode_Click(int Index);
    void lblRRNode_Click(int Index);

    // Procedures.
    void ClearFound();
    void ClearTotals();
    void FindNodes();
    void ScanNodes();

    // Window state.
    std::array<std::int16_t, 64> PXFound {};
    std::array<std::int16_t, 16> DimFound {};
    std::array<std::int16_t, 8> MtrFound {};
    std::array<std::int16_t, 16> RRFound {};
    std::array<std::int16_t, 64> PXComErr {};
    std::array<std::int16_t, 16> DimComErr {};
    std::array<std::int16_t, 8> MtrComErr {};
    std::array<std::int16_t, 16> RRComErr {};
    bool Scanning = false;
    std::int32_t CycleCount = 0;
    std::array<std::int32_t, 4> PendingMOCmd {};
    std::int16_t PendingRRCmd = 0;

    // Controls.
    QPushButton* cmdStop;
    QPushButton* cmdClearTotals;
    QPushButton* cmdFindLocal;
    QPushButton* cmdSaveReport;  // the health report, in the top row's free space
    QNLabel* lblCycleCount;
    QGroupBox* frmPXDevices;
    QGroupBox* frmDimmerDevices;
    QGroupBox* frmMotorDevices;
    QGroupBox* frmRemoteRelays;
    std::vector<QNLabel*> lblPXNode, lblPXComError;
    std::vector<QNLabel*> lblDimNode, lblDimComError;
    std::vector<QNLabel*> lblMtrNode, lblMtrComError;
    std::vector<QNLabel*> lblRRNode, lblRRComError;

    QGroupBox* frmPXStatus;

    QGroupBox* frmDO;
    QComboBox* cboDONode;
    QNLabel* lblDOConnection;
    std::array<QNLabel*, 4> lblDO {};
    std::array<QScrollBar*, 4> vsDO {};

    QGroupBox* frmMO;
    QComboBox* cboMONode;
    QNLabel* lblMOConnection;
    std::array<QPushButton*, 8> cmdMOCmd {};

    QGroupBox* frmRR;
    QComboBox* cboRRNode;
    QNLabel* lblRRConnection;
    std::array<QNLabel*, 4> lblRRStatus {};
    std::array<QPushButton*, 8> cmdRRCmd {};

    QTimer* Timer1;

    // How each device has answered since the totals were cleared; shown as
    // the tooltip of its error label.
    DeviceHealth Health;

private:
    // One device list of the top row and the picker of its view.
    struct KindViews {
        int count;
        std::int16_t* found;
        std::int16_t* comErr;
        std::vector<QNLabel*>* node;
        std::vector<QNLabel*>* err;
        QComboBox* picker;
        QNLabel* connection;
        // The picker entry whose device the view belongs to: it shows that
        // device's replies, or nothing known yet.
        int onView = 0;
    };

    void Form_Load();
    void BuildLayout();
    void BuildDeviceList(QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err,
                         const char* nodeName, const char* errName, int slotCount, bool columns,
                         void (frmQNDTLocalScan::*click)(int), DeviceClass cls);
    void BuildPickerRow(QGroupBox* frame, QComboBox*& picker, const char* pickerName, QNLabel*& connection,
                        const char* connectionName, void (frmQNDTLocalScan::*click)());
    void BuildDimmerView();
    void BuildMotorView();
    void BuildRelayView();
    void SetListIndex(QComboBox* picker, int index);
    void RunPickerClick(QComboBox* picker);
    LocalFound FoundTables();
    LocalValues TakeValues(LocalKind kind);
    void ShowPoll(LocalKind kind, int slot, bool ok);
    void NodeLabelClick(LocalKind kind, int Index);
    bool DeviceShown(LocalKind kind) const;
    void ShowNewDeviceUnknown(LocalKind kind);
    void ShowRelayReply();

    ScanSet DevicesInScan() const;

    modQNDT& mod_;
    ScanReporting reporting_;
    KindViews& views(LocalKind kind) { return kinds_[std::size_t(kind)]; }
    const KindViews& views(LocalKind kind) const { return kinds_[std::size_t(kind)]; }
    std::array<KindViews, 4> kinds_ {};
};

} // namespace qndt
