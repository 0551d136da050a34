/*
 * Implements the two traffic monitor windows on a shared MonitorWindow base. A 100 ms timer
 * redraws the plain list from the receive capture and, with Details on, the filtered table from
 * the same records. Stop halts the timer and records the highest sequence number on view, which
 * then bounds Save…. A log begun while stopped waits for Start. Every received frame also reaches
 * FrameHeard through the capture's onFrame hook, which appends it to the daily log file when one
 * runs. The constructor begins the capture's history and sets the hook, and the destructor undoes
 * both, so the capture must outlive the window.
 */
#include "monitorwindows.h"

#include "confirmwrite.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "heldticks.h"
#include "messageboxes.h"
#include "monitortext.h"
#include "portprocedures.h"
#include "rxcapture.h"
#include "trafficview.h"
#include "widgets.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace qndt {

namespace {
constexpr int RedrawMs = 100;
const QString CsvFilter = QStringLiteral("CSV files (*.csv)");

// The system's fixed-pitch font: the list and the table line their columns up
// by characters. Where that font is not installed (Courier New under Wine), Qt
// falls back to any font at all, so take the first fixed-pitch family there is.
QFont FixedPitchFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    // Checks the font that actually resolved, not the one that was asked for.
    if (!QFontInfo(font).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        // Takes the first fixed-pitch family in the database's order; if there is none, the system
        // font stays.
        const auto fixed = std::find_if(families.begin(), families.end(),
                                        [](const QString& f) { return QFontDatabase::isFixedPitch(f); });
        if (fixed != families.end())
            font.setFamily(*fixed);
    }
    return font;
}
} // namespace

// Builds the controls both monitors share, then starts the capture history and the redraw timer at
// once; each subclass calls Form_Load after adding its own controls.
MonitorWindow::MonitorWindow(PortProcedures& port, RxCapture& rx, Dialogs& dialogs, const QString& name,
                             const QString& caption, QWidget* parent)
    : QDialog(parent), port_(port), rx_(rx), dialogs_(dialogs)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFixedSize(twips(15495), twips(10875));
    plainInput(this);

    cmdStop = Named(new QPushButton(QStringLiteral("Stop"), this), QStringLiteral("cmdStop"), {120, 240, 855, 375});
    cmdStart =
        Named(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("cmdStart"), {1080, 240, 855, 375});

    // lblData and grdFrames take the same place, and chkDetails_Click keeps exactly one of them
    // visible.
    lblData = Named(new QNLabel(QString(), this), QStringLiteral("lblData"));
    lblData->setBackColor(colours::White);
    lblData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblData->setTextFormat(Qt::PlainText);
    QFont font = FixedPitchFont(11);
    font.setBold(true);
    lblData->setFont(font);
    PlaceControl(lblData, {120, 840, 15255, 9855});

    // The additions sit right of the network monitor's channel choice, the
    // same place in both windows.
    chkDetails = Named(new QCheckBox(QStringLiteral("Details"), this), QStringLiteral("chkDetails"),
                       {5520, 240, 1000, 375});
    lblNodes = Named(new QLabel(QStringLiteral("Nodes"), this), QStringLiteral("lblNodes"), {6540, 240, 600, 375});
    lblNodes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtNodes = Named(new QLineEdit(this), QStringLiteral("txtNodes"), {7260, 240, 1800, 375});
    txtNodes->setPlaceholderText(QStringLiteral("all"));
    // The list shows every frame as it was specified; only the table filters.
    txtNodes->setToolTip(QStringLiteral("Addresses the Details table shows, in hexadecimal: 05, or 03,05,0A "
                                        "(the plain list always shows every frame)"));
    // The node filter is disabled until Details is checked, since only the table uses it.
    lblNodes->setEnabled(false);
    txtNodes->setEnabled(false);
    cmdSave = Named(new QPushButton(QStringLiteral("Save\u2026"), this), QStringLiteral("cmdSave"),
                    {9240, 240, 1095, 375});
    cmdSave->setToolTip(QStringLiteral("Save every frame captured since this monitor opened as CSV"));
    chkLog = Named(new QCheckBox(QStringLiteral("Log to file\u2026"), this), QStringLiteral("chkLog"),
                   {10560, 240, 1560, 375});
    chkLog->setToolTip(QStringLiteral("Append every frame to a CSV file, a new file each day (UTC)"));
    lblLog = Named(new QLabel(this), QStringLiteral("lblLog"), {12180, 240, 3195, 375});

    // Hidden at start, so the plain list shows first.
    grdFrames = Named(new TrafficView(this), QStringLiteral("grdFrames"), {120, 840, 15255, 9855});
    grdFrames->setFont(FixedPitchFont(11));
    grdFrames->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(RedrawMs);
    connectTicks(Timer1, [this] { Timer1_Timer(); });
    connect(cmdStart, &QPushButton::clicked, this, &MonitorWindow::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &MonitorWindow::cmdStop_Click);
    connect(chkDetails, &QCheckBox::clicked, this, &MonitorWindow::chkDetails_Click);
    connect(txtNodes, &QLineEdit::textChanged, this, &MonitorWindow::txtNodes_Change);
    connect(cmdSave, &QPushButton::clicked, this, &MonitorWindow::cmdSave_Click);
    connect(chkLog, &QCheckBox::clicked, this, &MonitorWindow::chkLog_Click);

    rx_.beginHistory();
    // The hook captures this, so the destructor must clear it before the window goes away.
    rx_.onFrame = [this](const RxRecord& record) { FrameHeard(record); };
    Timer1->start();
}

MonitorWindow::~MonitorWindow()
{
    // Cleared first, so no frame can reach FrameHeard while the window is being destroyed.
    rx_.onFrame = nullptr;
    rx_.endHistory();
}

void MonitorWindow::Form_Load()
{
    centreOnScreen(this);
    port_.SelectBlueChannel();
}

void MonitorWindow::cmdStart_Click()
{
    // Restarting a running timer would put the next redraw off.
    if (!Timer1->isActive())
        Timer1->start();
    // Clears the stop point, so Save… takes the whole history again, and a log that was waiting
    // begins with the next frame.
    stoppedAfterSeq_.reset();
    logWaitsForStart_ = false;
    ShowLogFile();
}
void MonitorWindow::cmdStop_Click()
{
    Timer1->stop();
    // The list stands still; Save… and the log keep to it.
    std::uint64_t newest = 0;
    // The highest sequence number on the frozen list; with nothing shown it stays 0.
    for (const RxRecord& r : shown_)
        newest = std::max(newest, r.meta.seq);
    stoppedAfterSeq_ = newest;
}
void MonitorWindow::Timer1_Timer()
{
    ShowData();
    // Nothing more can arrive through a lost port; the list stays as it is.
    if (port_.PortLost())
        Timer1->stop();
}

void MonitorWindow::ShowData()
{
    lblData->setText(QString::fromLatin1(MonitorText(rx_)));

    // The table shows what the list shows, so Stop freezes both alike.
    shown_ = ringRecords(rx_);
    if (chkDetails->isChecked())
        ShowDetails();
}

void MonitorWindow::ShowDetails()
{
    grdFrames->setRows(trafficRows(shown_, rx_.wallAnchorMs, filter_));
}

void MonitorWindow::chkDetails_Click()
{
    const bool details = chkDetails->isChecked();
    lblNodes->setEnabled(details);
    txtNodes->setEnabled(details);
    // The table is filled before it is shown, so it never appears with stale rows.
    if (details)
        ShowDetails();
    grdFrames->setVisible(details);
    lblData->setVisible(!details);
}

void MonitorWindow::txtNodes_Change()
{
    const std::optional<NodeFilter> f = NodeFilter::parse(txtNodes->text());
    // Text that is no list of addresses turns red and filters nothing.
    filter_ = f.value_or(NodeFilter {});
    QPalette p = txtNodes->palette();
    // Valid text keeps the window's own text colour. The table is redrawn at once rather than
    // waiting for the next tick.
    p.setColor(QPalette::Text, f ? palette().color(QPalette::Text) : colours::Red);
    txtNodes->setPalette(p);
    if (chkDetails->isChecked())
        ShowDetails();
}

std::int64_t MonitorWindow::wallNowMs() const
{
    // The capture's wall-clock anchor plus the stopwatch clock's microseconds, in milliseconds:
    // 2,500,000 µs after the anchor gives anchor + 2500.
    return rx_.wallAnchorMs + port_.stopwatch.clock().nowUs() / 1000;
}

// Asks for a file and confirms the write, then saves a copy of the history; cancelling either step
// saves nothing.
void MonitorWindow::cmdSave_Click()
{
    const QString suggested = dialogs_.files.inFolder(
        QStringLiteral("traffic-") +
        QDateTime::fromMSecsSinceEpoch(wallNowMs()).toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
        QStringLiteral(".csv"));
    const QString path = dialogs_.files.saveFileName(this, QStringLiteral("Save Traffic"), suggested, CsvFilter);
    if (path.isEmpty())
        return;
    const QString title = QStringLiteral("Save Traffic");
    if (!ConfirmWrite(this, dialogs_.boxes, *disk, title, {path}))
        return;
    std::deque<RxRecord> frames = rx_.history();
    // After Stop, drops the first frame numbered above the stop point and every frame after it:
    // with frames 1–9 in order and a cut at 6, frames 1–6 are saved.
    if (stopped())
        frames.erase(std::find_if(frames.begin(), frames.end(),
                                  [cut = *stoppedAfterSeq_](const RxRecord& r) { return r.meta.seq > cut; }),
                     frames.end());
    const FileResult saved = saveTrafficCsv(*disk, path, frames, rx_.wallAnchorMs);
    if (!saved.ok()) {
        dialogs_.boxes.show(
            this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, title,
            saved.message() + QStringLiteral("\r\nThe captured traffic is kept; save it to another place."));
        return;
    }
    dialogs_.boxes.show(this, MessageBoxes::Icon::Information, MessageBoxes::Buttons::Ok, title,
                        QStringLiteral("%1 saved as %2.")
                            .arg(frames.size() == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(frames.size()),
                                 QDir::toNativeSeparators(path)));
}

void MonitorWindow::chkLog_Click()
{
    // Unticking stops the log with an empty status. Ticking asks for a base file name, and
    // cancelling unticks the box again.
    if (!chkLog->isChecked()) {
        StopLog(QString());
        return;
    }
    const QString base = dialogs_.files.saveFileName(this, QStringLiteral("Log To File (a new file each day)"),
                                             dialogs_.files.inFolder(QStringLiteral("traffic-log.csv")), CsvFilter);
    if (base.isEmpty()) {
        chkLog->setChecked(false);
        return;
    }
    // A new TrafficLog replaces any earlier one.
    log_ = std::make_unique<TrafficLog>(base, rx_.wallAnchorMs, *disk);
    // A log begun while stopped drops frames in FrameHeard until cmdStart_Click clears this flag.
    logWaitsForStart_ = stopped();
    if (const FileResult started = log_->start(wallNowMs()); !started.ok()) {
        StopLog(QString());
        dialogs_.boxes.show(this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                            QStringLiteral("Log To File"), started.message());
        return;
    }
    ShowLogFile();
}

void MonitorWindow::ShowLogFile()
{
    // Leaves the label alone when no log runs.
    if (!log_ || !log_->running())
        return;
    const QString file = QFileInfo(log_->currentPath()).fileName();
    lblLog->setText(logWaitsForStart_ ? QStringLiteral("Waits for Start: ") + file : file);
}

void MonitorWindow::FrameHeard(const RxRecord& record)
{
    // Only frames heard since this monitor opened, as Save… holds them; a
    // log begun while stopped, only from Start.
    if (!log_ || !log_->running() || !rx_.inHistory(record) || logWaitsForStart_)
        return;
    if (const FileResult appended = log_->append(record); !appended.ok()) {
        // Runs inside the receive handler: the message waits until it returns.
        QMetaObject::invokeMethod(this, [this, appended] { LogFailed(appended); }, Qt::QueuedConnection);
        return;
    }
    const QString file = QFileInfo(log_->currentPath()).fileName();
    // Updating only on a change avoids setting the label for every frame.
    if (lblLog->text() != file)
        lblLog->setText(file);  // a new day, a new file
}

void MonitorWindow::LogFailed(const FileResult& why)
{
    // By the time a queued call runs, the log may already be gone, for example after the box was
    // unticked. Several failed appends queue several calls, but only the first still finds a log.
    if (!log_)
        return;
    StopLog(QStringLiteral("Log stopped"));
    dialogs_.boxes.show(this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                        QStringLiteral("Log To File"),
                        why.message() + QStringLiteral("\r\nLogging has stopped; the monitor goes on."));
}

void MonitorWindow::StopLog(const QString& status)
{
    // setChecked does not emit clicked, so this does not run chkLog_Click again.
    log_.reset();
    chkLog->setChecked(false);
    lblLog->setText(status);
}

frmQNDTLocalMonitor::frmQNDTLocalMonitor(PortProcedures& port, RxCapture& rx, Dialogs& dialogs, QWidget* parent)
    : MonitorWindow(port, rx, dialogs, QStringLiteral("frmQNDTLocalMonitor"),
                    QStringLiteral("Norvel Quenta Diagnostic Tool - Local Monitor"), parent)
{
    Form_Load();
}

frmQNDTNetworkMonitor::frmQNDTNetworkMonitor(PortProcedures& port, RxCapture& rx, Dialogs& dialogs,
                                             QWidget* parent)
    : MonitorWindow(port, rx, dialogs, QStringLiteral("frmQNDTNetworkMonitor"),
                    QStringLiteral("Norvel Quenta Diagnostic Tool - Network Monitor"), parent)
{
    // Blue is choice 0 and brown is 1; blue starts checked to match Form_Load's SelectBlueChannel.
    const char* captions[2] = {"Blue Channel (Pallix Devices)", "Brown Channel (Panels)"};
    for (int i = 0; i < 2; ++i) {
        auto* o = Named(new QRadioButton(QString::fromLatin1(captions[i]), this), elementName("optChan", i),
                        {2160, i == 0 ? 120 : 480, 3135, 255});
        connect(o, &QRadioButton::clicked, this, [this, i] { optChan_Click(i); });
        optChan[std::size_t(i)] = o;
    }
    optChan[0]->setChecked(true);
    Form_Load();
}

void frmQNDTNetworkMonitor::optChan_Click(int Index)
{
    // Clicking the button already chosen runs this again and simply selects the same channel.
    if (Index == 0)
        port_.SelectBlueChannel();
    else
        port_.SelectBrownChannel();
    // The frame in progress ends here: what the other bus sends next is no part of it.
    rx_.busSelected(Index == 0 ? BusChannel::Blue : BusChannel::Brown);
}

} // namespace qndt
