#pragma once

#include "devicehealth.h"
#include "scanreport.h"
#include "scanengine.h"
#include "stationview.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTimer;

namespace qndt {

class modQNDT;
class QNLabel;

// Network scan: finds the panels on the panel bus and the network-level
// stations at addresses 01 to FE, polls them in a cycle with error totals,
// shows and switches the 64 relays of one panel and shows one station.
class frmQNDTNetworkScan : public QDialog, public StationView {
    Q_OBJECT
public:
    explicit frmQNDTNetworkScan(modQNDT& mod, QWidget* parent = nullptr, ScanReporting reporting = {});
    ~frmQNDTNetworkScan() override;

    // Handlers, named as the window's design names them.
    void Form_Activate();
    void cmdStop_Click();
    void cmdClearTotals_Click();
    void cmdFindLocal_Click();
    void cmdSaveReport_Click();
    void Timer1_Timer();
    void lblPanelNode_Click(int Index);
    void lblNCPXNode_Click(int Index);
    void cboPnlNode_Click();
    void lblRlySts_Click(int Index);
    void cboPXNode_Click() override;

    // Procedures.
    void ClearFound();
    void ClearTotals();
    void FindNodes();
    void ScanNodes();

    // Window state; entry i stands for address i + 1.
    std::array<std::int16_t, 256> PanelFound {};
    std::array<std::int16_t, 256> NCPXFound {};
    std::array<std::int16_t, 256> PanelComErr {};
    std::array<std::int16_t, 256> NCPXComErr {};
    bool Scanning = false;
    std::int32_t CycleCount = 0;

    // Controls.
    QPushButton* cmdStop;
    QPushButton* cmdClearTotals;
    QPushButton* cmdFindLocal;
    QPushButton* cmdSaveReport;  // the health report, in the top row's free space
    QNLabel* lblCycleCount;
    QGroupBox* frmNCPanels;
    std::vector<QNLabel*> lblPanelNode, lblPanelComError;
    QGroupBox* frmNCPXDevices;
    std::vector<QNLabel*> lblNCPXNode, lblNCPXComError;
    QGroupBox* frmPanel;
    QComboBox* cboPnlNode;
    QNLabel* lblPnlConnection;
    QGroupBox* frmRelayStatus;
    std::vector<QNLabel*> lblRlySts;
    QGroupBox* frmPXStatus;
    QTimer* Timer1;

    // How each address has answered since the totals were cleared; shown as
    // the tooltip of its error label.
    DeviceHealth Health;

private:
    void Form_Load();
    void BuildLayout();
    void BuildGrid(QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err, const char* nodeName,
                   const char* errName, void (frmQNDTNetworkScan::*click)(int), DeviceClass cls);
    void BuildRelayGrid();
    void SetListIndex(QComboBox* picker, int index);
    NetworkFound FoundTables();
    void ShowPoll(NetworkKind kind, int slot, bool ok, bool onView);
    void ShowPanelView();
    void ShowRelayStates();
    void AddressLabelClick(NetworkKind kind, int Index);

    ScanSet DevicesInScan() const;

    modQNDT& mod_;
    ScanReporting reporting_;
    // The list entries whose nodes the two views belong to; a view shows
    // that node's replies, or nothing known yet.
    int panelView_ = 0;
    int stationView_ = 0;
};

} // namespace qndt
