#pragma once

#include "traffic.h"
#include "trafficlog.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qndt {

struct Dialogs;
class PortProcedures;
class QNLabel;
class TrafficView;

// What both traffic monitors share: Start, Stop and the list of the last 50
// captured frames, redrawn ten times a second. Beside them, for the
// technician who wants more: the same frames as a timed and decoded table,
// a node filter, saving what was captured and logging to daily files.
class MonitorWindow : public QDialog {
    Q_OBJECT
public:
    MonitorWindow(PortProcedures& port, RxCapture& rx, Dialogs& dialogs, const QString& name, const QString& caption,
                  QWidget* parent);
    ~MonitorWindow() override;

    void cmdStart_Click();
    void cmdStop_Click();
    void Timer1_Timer();
    void ShowData();

    void chkDetails_Click();
    void txtNodes_Change();
    void cmdSave_Click();
    void chkLog_Click();

    QPushButton* cmdStop;
    QPushButton* cmdStart;
    QNLabel* lblData;
    QTimer* Timer1;

    QCheckBox* chkDetails;
    QLabel* lblNodes;
    QLineEdit* txtNodes;
    QPushButton* cmdSave;
    QCheckBox* chkLog;
    QLabel* lblLog;
    TrafficView* grdFrames;

    // Where Save… and the log write; tests hand in a disk that fills up.
    FileSystem* disk = &systemFiles();

protected:
    void Form_Load();
    PortProcedures& port_;
    RxCapture& rx_;

private:
    void ShowDetails();
    void FrameHeard(const RxRecord& record);
    void LogFailed(const FileResult& why);
    void StopLog(const QString& status);
    std::int64_t wallNowMs() const;

    // Stopped: what the list shows is all Save… and the log take.
    bool stopped() const { return stoppedAfterSeq_.has_value(); }
    void ShowLogFile();

    Dialogs& dialogs_;
    std::vector<RxRecord> shown_;  // the frames of the last redraw, newest first
    // While stopped: the newest frame the list shows (0: none).
    std::optional<std::uint64_t> stoppedAfterSeq_;
    // A log started while stopped takes nothing heard before Start.
    bool logWaitsForStart_ = false;
    NodeFilter filter_;
    std::unique_ptr<TrafficLog> log_;
};

class frmQNDTLocalMonitor final : public MonitorWindow {
    Q_OBJECT
public:
    frmQNDTLocalMonitor(PortProcedures& port, RxCapture& rx, Dialogs& dialogs, QWidget* parent = nullptr);
};

class frmQNDTNetworkMonitor final : public MonitorWindow {
    Q_OBJECT
public:
    frmQNDTNetworkMonitor(PortProcedures& port, RxCapture& rx, Dialogs& dialogs, QWidget* parent = nullptr);

    void optChan_Click(int Index);

    std::array<QRadioButton*, 2> optChan {};
};

} // namespace qndt
