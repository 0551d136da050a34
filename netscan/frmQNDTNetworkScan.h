#pragma once

#include "scanengine.h"
#include "scanwindow.h"

#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QGroupBox;

namespace qndt {

class modQNDT;
class QNLabel;

// Network scan: finds the panels on the panel bus and the network-level
// stations at addresses 01 to FE, polls them in a cycle with error totals,
// shows and switches the 64 relays of one panel and shows one station.
class frmQNDTNetworkScan : public ScanWindow {
    Q_OBJECT
public:
    frmQNDTNetworkScan(modQNDT& mod, Dialogs& dialogs, QWidget* parent = nullptr, ScanReporting reporting = {});
    ~frmQNDTNetworkScan() override;

    // Handlers, named as the window's design names them.
    void lblPanelNode_Click(int Index);
    void lblNCPXNode_Click(int Index);
    void cboPnlNode_Click();
    void lblRlySts_Click(int Index);
    void cboPXNode_Click() override;

    // Procedures.
    void ClearFound() override;
    void FindNodes() override;

    // Window state; entry i stands for address i + 1.
    std::array<std::int16_t, 256> PanelFound {};
    std::array<std::int16_t, 256> NCPXFound {};
    std::array<std::int16_t, 256> PanelComErr {};
    std::array<std::int16_t, 256> NCPXComErr {};

    // Controls.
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

private:
    void Form_Load();
    void BuildLayout();
    void BuildGrid(DeviceKind kind, QGroupBox* frame, const char* nodeName, const char* errName,
                   void (frmQNDTNetworkScan::*click)(int));
    void BuildRelayGrid();
    void RunPickerClick(QComboBox* picker) override;
    void ShowViewsAtStart() override;
    void PollDevices() override;
    void ShowReply(std::size_t list) override;
    NetworkFound FoundTables();
    void ShowPanelView();
    void ShowRelayStates();

    // The window's two lists: panels, then stations.
    static std::size_t listOf(DeviceKind kind) { return kind == DeviceKind::Panel ? 0 : 1; }

    // The list entries whose nodes the two views belong to; a view shows
    // that node's replies, or nothing known yet.
    int panelView_ = 0;
    int stationView_ = 0;
};

} // namespace qndt
