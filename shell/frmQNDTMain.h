#pragma once

#include "tools.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace qndt {

struct Dialogs;
class PortList;
class PortProcedures;
class QNLabel;
class RxCapture;

// The start-up window: port choice and the six tools, one at a time.
class frmQNDTMain : public QWidget {
    Q_OBJECT
public:
    frmQNDTMain(PortProcedures& port, PortList& ports, RxCapture& rx, Dialogs& dialogs,
                ToolFactory tools, QWidget* parent = nullptr);
    ~frmQNDTMain() override;

    bool OpenPort();
    void comQN_OnComm();

    void cmdLocalMonitor_Click();
    void cmdNetworkMonitor_Click();
    void cmdLocalScan_Click();
    void cmdNetworkScan_Click();
    void cmdPXTest_Click();
    void cmdPXG3Test_Click();

    QComboBox* cboComPort;
    QNLabel* lblComCheck;
    QPushButton* cmdLocalMonitor;
    QPushButton* cmdLocalScan;
    QPushButton* cmdNetworkMonitor;
    QPushButton* cmdNetworkScan;
    QFrame* Picture1;
    std::array<QLabel*, 3> lblScanNote {};
    QPushButton* cmdPXTest;
    QPushButton* cmdPXG3Test;

private:
    void Form_Load();
    void MonitorLaunch(Tool tool);
    void GuardedLaunch(Tool tool, const QString& secondLine);
    void RunTool(Tool tool);
    void ShowPortLost();

    PortProcedures& port_;
    PortList& ports_;
    RxCapture& rx_;
    Dialogs& dialogs_;     // also handed to every tool it opens
    ToolFactory tools_;
    QString openedPort_;     // the list entry the open port came from
    QPointer<QDialog> tool_; // the tool window on screen, if any
};

} // namespace qndt
