/*
 * Declares the local scan window. The found tables, error totals and pending motor and relay
 * commands are plain public arrays, sized to each kind's slots; the controls are public pointers
 * named as the window design names them. lists_, filled in the constructor, ties each kind's
 * tables, labels, picker and connection label together for the base class. onView_ remembers which
 * picker entry each detail view last showed.
 */
#pragma once

#include "scanengine.h"
#include "scanwindow.h"

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace qndt {

class modQNDT;
class QNLabel;

// Local scan: finds the stations, dimmers, motor controllers and relay
// devices on the device bus, polls them in a cycle with error totals, and
// shows and drives one device of each kind.
class frmQNDTLocalScan : public ScanWindow {
    Q_OBJECT
public:
    frmQNDTLocalScan(modQNDT& mod, Dialogs& dialogs, QWidget* parent = nullptr, ScanReporting reporting = {});
    ~frmQNDTLocalScan() override;

    // Handlers, named as the window's design names them.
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
    void ClearFound() override;
    void FindNodes() override;

    // Window state.
    std::array<std::int16_t, 64> PXFound {};
    std::array<std::int16_t, 16> DimFound {};
    std::array<std::int16_t, 8> MtrFound {};
    std::array<std::int16_t, 16> RRFound {};
    // Per-slot error totals, reached by the base class through lists_.
    std::array<std::int16_t, 64> PXComErr {};
    std::array<std::int16_t, 16> DimComErr {};
    std::array<std::int16_t, 8> MtrComErr {};
    std::array<std::int16_t, 16> RRComErr {};
    // One queued command per motor output, set by the motor buttons and handed to the engine by
    // TakeValues.
    std::array<std::int32_t, 4> PendingMOCmd {};
    // A single bit for the last relay button pressed: bit 2k is relay k + 1 Off and bit 2k + 1 its
    // On.
    std::int16_t PendingRRCmd = 0;

    // Controls.
    QGroupBox* frmPXDevices;
    QGroupBox* frmDimmerDevices;
    QGroupBox* frmMotorDevices;
    QGroupBox* frmRemoteRelays;
    // Element i belongs to slot i; BuildLayout makes element 0 and BuildDeviceList the rest.
    std::vector<QNLabel*> lblPXNode, lblPXComError;
    std::vector<QNLabel*> lblDimNode, lblDimComError;
    std::vector<QNLabel*> lblMtrNode, lblMtrComError;
    std::vector<QNLabel*> lblRRNode, lblRRComError;

    QGroupBox* frmPXStatus;

    QGroupBox* frmDO;
    QComboBox* cboDONode;
    QNLabel* lblDOConnection;
    // Index j is dimmer channel j + 1.
    std::array<QNLabel*, 4> lblDO {};
    std::array<QScrollBar*, 4> vsDO {};

    QGroupBox* frmMO;
    QComboBox* cboMONode;
    QNLabel* lblMOConnection;
    // Index 2k is output k + 1 positive, and 2k + 1 its negative.
    std::array<QPushButton*, 8> cmdMOCmd {};

    QGroupBox* frmRR;
    QComboBox* cboRRNode;
    QNLabel* lblRRConnection;
    std::array<QNLabel*, 4> lblRRStatus {};
    // Index 2k is relay k + 1 Off, and 2k + 1 its On.
    std::array<QPushButton*, 8> cmdRRCmd {};

private:
    void Form_Load();
    void BuildLayout();
    void BuildDeviceList(DeviceKind kind, QGroupBox* frame, const char* nodeName, const char* errName, bool columns,
                         void (frmQNDTLocalScan::*click)(int));
    void BuildPickerRow(QGroupBox* frame, QComboBox*& picker, const char* pickerName, QNLabel*& connection,
                        const char* connectionName, void (frmQNDTLocalScan::*click)());
    void BuildDimmerView();
    void BuildMotorView();
    void BuildRelayView();
    void RunPickerClick(QComboBox* picker) override;
    void ShowViewsAtStart() override;
    void PollDevices() override;
    void ShowReply(std::size_t list) override;
    LocalFound FoundTables();
    LocalValues TakeValues(DeviceKind kind);
    bool DeviceShown(DeviceKind kind) const;
    void ShowNewDeviceUnknown(DeviceKind kind);
    void ShowRelayReply();

    // Indexed by the kind's value, so lists_ must stay in DeviceKind order.
    DeviceList& list(DeviceKind kind) { return lists_[std::size_t(kind)]; }
    const DeviceList& list(DeviceKind kind) const { return lists_[std::size_t(kind)]; }
    // The picker entry whose device each view belongs to: it shows that
    // device's replies, or nothing known yet.
    std::array<int, 4> onView_ {};
};

} // namespace qndt
