#pragma once

#include <QDialog>
#include <QTimer>

#include <array>

class QPushButton;
class QRadioButton;

namespace qndt {

class PortProcedures;
class QNLabel;
class RxCapture;

// What both traffic monitors share: Start, Stop and the list of the last 50
// captured frames, redrawn ten times a second.
class MonitorWindow : public QDialog {
    Q_OBJECT
public:
    MonitorWindow(PortProcedures& port, const RxCapture& rx, const QString& name, const QString& caption,
                  QWidget* parent);

    void cmdStart_Click();
    void cmdStop_Click();
    void Timer1_Timer();
    void ShowData();

    QPushButton* cmdStop;
    QPushButton* cmdStart;
    QNLabel* lblData;
    QTimer* Timer1;

protected:
    void Form_Load();
    PortProcedures& port_;

private:
    const RxCapture& rx_;
};

class frmQNDTLocalMonitor final : public MonitorWindow {
    Q_OBJECT
public:
    frmQNDTLocalMonitor(PortProcedures& port, const RxCapture& rx, QWidget* parent = nullptr);
};

class frmQNDTNetworkMonitor final : public MonitorWindow {
    Q_OBJECT
public:
    frmQNDTNetworkMonitor(PortProcedures& port, const RxCapture& rx, QWidget* parent = nullptr);

    void optChan_Click(int Index);

    std::array<QRadioButton*, 2> optChan {};
};

} // namespace qndt
