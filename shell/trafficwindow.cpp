/*
 * Shows a tool's journal exchanges in a separate non-modal window that lists copies of them newest
 * first and refreshes on its own timer. ExchangeListModel copies each new exchange out of the
 * journal into held_, takes the newest two again when they change, and keeps shown_ as pointers
 * into held_ for those the filter accepts. Trimming to the journal's capacity drops rows before
 * the copies they point to. TrafficWindow turns the address box and the failures check into a
 * filter, pauses by skipping pulls, and saves the listed rows as CSV. AddTrafficButton keeps one
 * window per tool through a dynamic property holding a guarded pointer, which OpenTrafficWindow
 * reads back.
 */
#include "trafficwindow.h"

#include "clock.h"
#include "confirmwrite.h"
#include "controls.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "files.h"
#include "messageboxes.h"
#include "modQNDT.h"

#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace qndt {

namespace {

// Dynamic property on a tool window holding a QPointer to its traffic window; the pointer turns
// null once that window is deleted on close, so OpenTrafficWindow finds none and the button opens
// a fresh one.
const char* const TrafficProperty = "qndtTrafficWindow";

// Failures in red.
const QColor FailureColour(192, 0, 0);

// Keeps the button above what the window builds after it (a frame whose
// free space it sits in): raised each time the window is shown.
class KeptOnTop final : public QObject {
public:
    // Parented to the button, so the filter is deleted with it; it watches the window, whose Show
    // comes after all of its children are built.
    KeptOnTop(QWidget* window, QWidget* button) : QObject(button), button_(button)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            button_->raise();
        // Never eats the event, so the window shows as usual.
        return false;
    }

private:
    QWidget* button_;
};

} // namespace

// ---------------------------------------------------------------- the list

ExchangeListModel::ExchangeListModel(const Journal& journal, std::int64_t wallAnchorMs, QObject* parent)
    : QAbstractTableModel(parent), journal_(journal), wallAnchorMs_(wallAnchorMs)
{
}

int ExchangeListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, one per listed exchange.
    return parent.isValid() ? 0 : int(shown_.size());
}

int ExchangeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ExchangeColumnCount;
}

QVariant ExchangeListModel::data(const QModelIndex& index, int role) const
{
    // A row past the list answers with an empty value instead of indexing shown_.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Exchange& x = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return exchangeCell(x, static_cast<ExchangeColumn>(index.column()), wallAnchorMs_);
    case Qt::ForegroundRole:
        // Only the text colour marks a failure; every other role is left to the view's defaults.
        return x.failed() ? QVariant(FailureColour) : QVariant();
    default: return {};
    }
}

QVariant ExchangeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ExchangeColumnCount)
        return {};
    return exchangeHeaders().at(section);
}

// Refreshes changed copies, appends what is new, trims to capacity, then inserts rows; the trim
// comes before the insert so the removed row numbers still match the list the view knows.
void ExchangeListModel::pull()
{
    // The newest two held can still take late characters: taken again.
    const int shownRows = rowCount();
    for (std::size_t k = held_.size() >= 2 ? held_.size() - 2 : 0; k < held_.size(); ++k) {
        Exchange& mine = held_[k];
        const Exchange* now = journal_.at(mine.seq);
        // Skipped when the journal no longer holds that seq, or when neither the verdict nor the
        // reply length moved, so an unchanged exchange costs no repaint.
        if (!now || (now->verdict == mine.verdict && now->replyChars == mine.replyChars))
            continue;
        mine = *now;
        // In a newest-first list the newest held copies, if listed at all, sit at the top, so only
        // the first few rows are searched for the one pointing at this copy.
        for (int row = 0; row < std::min(shownRows, 3); ++row)
            if (shown_[std::size_t(row)] == &mine)
                emit dataChanged(index(row, 0), index(row, ExchangeColumnCount - 1));
    }
    // after is 0 for an empty list, so the first pull starts at the journal's first seq; after a
    // long pause the max skips seqs the journal has already let go. Example: held ends at 40 and
    // the journal holds 120 to 300, so the pull starts at 120.
    const std::uint64_t after = held_.empty() ? 0 : held_.back().seq;
    std::uint64_t seq = std::max(after + 1, journal_.firstSeq());
    if (seq == 0 || seq > journal_.lastSeq())
        return;
    std::deque<const Exchange*> added;  // oldest first
    for (; seq <= journal_.lastSeq(); ++seq) {
        // Each seq from there to lastSeq must be in the journal, as at() is dereferenced directly.
        // Filtered-out copies are held too, so a later filter change can list them.
        held_.push_back(*journal_.at(seq));
        // References into a deque stay valid across push_back and pop_front, which is what lets
        // shown_ and added point into held_.
        if (show(held_.back()))
            added.push_back(&held_.back());
    }
    // What no longer fits goes, oldest first: from the foot of the list, or
    // before it was ever listed.
    if (held_.size() > Journal::Capacity) {
        // Seq of the newest copy that must go. Example: with Capacity plus 3 copies held, indices
        // 0 to 2 go and lastGone is held_[2].seq.
        const std::uint64_t lastGone = held_[held_.size() - Journal::Capacity - 1].seq;
        int gone = 0;
        // Listed rows are newest first, so the ones to drop form a run at the foot; they are
        // counted from the end.
        while (gone < rowCount() && shown_[shown_.size() - 1 - std::size_t(gone)]->seq <= lastGone)
            ++gone;
        if (gone > 0) {
            beginRemoveRows({}, rowCount() - gone, rowCount() - 1);
            shown_.erase(shown_.end() - gone, shown_.end());
            endRemoveRows();
        }
        while (!added.empty() && added.front()->seq <= lastGone)
            added.pop_front();
        // Copies are popped only now, once no listed row and no pending pointer refers to them.
        while (held_.front().seq <= lastGone)
            held_.pop_front();
    }
    if (added.empty())
        return;
    // Rows go in at the top: pushing each to the front in oldest-first order leaves the newest at
    // row 0. Example: added 7, 8, 9 gives rows 9, 8, 7 above the old ones.
    beginInsertRows({}, 0, int(added.size()) - 1);
    for (const Exchange* x : added)
        shown_.push_front(x);
    endInsertRows();
}

void ExchangeListModel::setFilter(const ExchangeFilter& filter)
{
    // Rebuilds the list from every held copy, including ones the old filter hid; walking held_
    // backwards gives newest first. A reset, since any row may come or go.
    beginResetModel();
    filter_ = filter;
    shown_.clear();
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        if (show(*it))
            shown_.push_back(&*it);
    endResetModel();
}

QString ExchangeListModel::csv() const
{
    QString text = exchangeCsvHeader();
    // Walking shown_ backwards gives oldest first; only listed rows are written, so the filter
    // applies to the file too.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        text += exchangeCsvRow(**it, wallAnchorMs_);
    return text;
}

// ---------------------------------------------------------------- the window

TrafficWindow::TrafficWindow(modQNDT& mod, Dialogs& dialogs, QWidget* toolWindow)
    : QDialog(toolWindow, Qt::Window), disk(&systemFiles()), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(QStringLiteral("Traffic - ") + (toolWindow ? toolWindow->windowTitle() : QString()));
    setModal(false);
    // Deleted on close, which turns the QPointer kept on the tool window null.
    setAttribute(Qt::WA_DeleteOnClose);

    // Wall time in ms at the moment the stopwatch clock read zero. Example: wall 1,000,000 ms with
    // the clock at 250,000,000 µs gives 750,000.
    const std::int64_t anchor =
        QDateTime::currentMSecsSinceEpoch() - mod.stopwatch.clock().nowUs() / 1000;
    model_ = new ExchangeListModel(mod.journal, anchor, this);

    auto* address = new QLabel(QStringLiteral("Address"), this);
    txtAddress = Named(new QLineEdit(this), QStringLiteral("txtAddress"));
    txtAddress->setPlaceholderText(QStringLiteral("all"));
    // Two characters at most; filterChanged decides whether they name an address.
    txtAddress->setMaxLength(2);
    txtAddress->setFixedWidth(48);
    txtAddress->setToolTip(QStringLiteral("One address in hexadecimal, 00 to FE; empty for all"));
    address->setBuddy(txtAddress);
    chkFailures = Named(new QCheckBox(QStringLiteral("Failures only"), this), QStringLiteral("chkFailures"));
    cmdPause = Named(new QPushButton(QStringLiteral("Pause"), this), QStringLiteral("cmdPause"));
    cmdPause->setCheckable(true);
    cmdPause->setToolTip(QStringLiteral("Hold the list; the exchanges are still kept meanwhile"));
    cmdSave = Named(new QPushButton(QStringLiteral("Save\u2026"), this), QStringLiteral("cmdSave"));
    cmdSave->setToolTip(QStringLiteral("Save the exchanges listed as CSV, oldest first"));
    lblCount = Named(new QLabel(this), QStringLiteral("lblCount"));

    grdExchanges = Named(new QTableView(this), QStringLiteral("grdExchanges"));
    grdExchanges->setModel(model_);
    grdExchanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdExchanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdExchanges->verticalHeader()->hide();
    grdExchanges->verticalHeader()->setDefaultSectionSize(grdExchanges->fontMetrics().height() + 4);
    grdExchanges->horizontalHeader()->setStretchLastSection(true);
    const int widths[ExchangeColumnCount] = {50, 90, 50, 55, 210, 170, 150, 110, 100};
    for (int c = 0; c < ExchangeColumnCount; ++c)
        grdExchanges->setColumnWidth(c, widths[c]);

    auto* bar = new QHBoxLayout;
    bar->addWidget(address);
    bar->addWidget(txtAddress);
    bar->addWidget(chkFailures);
    bar->addWidget(cmdPause);
    bar->addWidget(cmdSave);
    bar->addStretch(1);
    bar->addWidget(lblCount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grdExchanges);
    resize(1060, 420);

    connect(txtAddress, &QLineEdit::textChanged, this, [this] { filterChanged(); });
    connect(chkFailures, &QCheckBox::toggled, this, [this] { filterChanged(); });
    // Pausing only makes refresh return early while the timer runs on; leaving the pause pulls at
    // once, so the list catches up without waiting for a tick.
    connect(cmdPause, &QPushButton::toggled, this, [this](bool paused) {
        cmdPause->setText(paused ? QStringLiteral("Go On") : QStringLiteral("Pause"));
        if (!paused)
            refresh();
    });
    connect(cmdSave, &QPushButton::clicked, this, &TrafficWindow::cmdSave_Click);

    // Its own timer: the tool's is never held for it.
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(RefreshMs);
    // Connected straight to timeout, not through connectTicks, so refreshes go on while a box is
    // open.
    connect(tmrRefresh, &QTimer::timeout, this, &TrafficWindow::refresh);
    tmrRefresh->start();

    // Watching the tool window lets this window close when the tool hides or closes.
    if (toolWindow) {
        toolWindow->installEventFilter(this);
        placeBeside(toolWindow);
    }
    // The first pull happens at once, so the list is filled before the first tick.
    refresh();
}

// Puts the window 8 pixels right of the tool, or 8 pixels left of it when that runs off screen,
// then pulls it inside the free area. Example: free area 0 to 1919, tool 1200 to 1700, width 1060:
// the right edge would be 2767, so it moves to 1192 and the left edge to 133.
void TrafficWindow::placeBeside(QWidget* tool)
{
    const QRect t = tool->frameGeometry();
    QRect r(QPoint(t.right() + 8, t.top()), size());
    if (const QScreen* screen = tool->screen()) {
        const QRect room = screen->availableGeometry();
        // The max keeps the left edge on screen when the tool sits too far left for the window to
        // fit beside it.
        if (r.right() > room.right())
            r.moveRight(std::max(room.left() + r.width() - 1, t.left() - 8));
        if (r.right() > room.right())
            r.moveRight(room.right());
        if (r.bottom() > room.bottom())
            r.moveBottom(room.bottom());
        // These clamps come last, so a window larger than the free area keeps its top-left corner
        // on screen.
        r.moveLeft(std::max(r.left(), room.left()));
        r.moveTop(std::max(r.top(), room.top()));
    }
    move(r.topLeft());
}

bool TrafficWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closes with its tool window.
    if (watched == parent() && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        close();
    // Never eats the event, so the tool window hides or closes as usual.
    return QDialog::eventFilter(watched, event);
}

void TrafficWindow::refresh()
{
    // While paused, the copies stay as they were and nothing is pulled.
    if (cmdPause->isChecked())
        return;
    model_->pull();
    lblCount->setText(QStringLiteral("%1 listed").arg(model_->rowCount()));
}

void TrafficWindow::filterChanged()
{
    ExchangeFilter f;
    bool ok = false;
    // Parsed as hex after trimming. Example: "1a" gives 26 and lists only that address; empty
    // text, non-hex text or FF leaves the filter's address at its default, which the placeholder
    // calls all.
    const int a = txtAddress->text().trimmed().toInt(&ok, 16);
    if (ok && a >= 0 && a <= 0xFE)
        f.address = a;
    f.failuresOnly = chkFailures->isChecked();
    model_->setFilter(f);
    lblCount->setText(QStringLiteral("%1 listed").arg(model_->rowCount()));
}

void TrafficWindow::showAddress(int address)
{
    // Two upper-case hex digits, zero-padded: 10 becomes 0A. The text change fires filterChanged,
    // which applies it.
    txtAddress->setText(QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper());
}

void TrafficWindow::cmdSave_Click()
{
    const QString title = QStringLiteral("Save Exchanges");
    // Suggests a timestamped name in the home folder, in the form exchanges-yyyy-MM-dd-HHmmss.csv.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("exchanges-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
        QStringLiteral(".csv"));
    const QString path =
        dialogs_.files.saveFileName(this, title, suggested, QStringLiteral("CSV files (*.csv);;All files (*)"));
    // An empty path writes nothing.
    if (path.isEmpty())
        return;
    // A false answer from ConfirmWrite also leaves the disk untouched.
    if (!ConfirmWrite(this, dialogs_.boxes, *disk, title, {path}))
        return;
    // The whole CSV is written as UTF-8 in one call; on failure the box shows the result's message
    // above the advice.
    const FileResult saved = writeFilesWhole(*disk, {{path, model_->csv().toUtf8()}});
    if (!saved.ok())
        dialogs_.boxes.show(this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, title,
                            saved.message() + QStringLiteral("\r\nNothing was written; save to another place."));
}

// ---------------------------------------------------------------- the button

TrafficWindow* OpenTrafficWindow(QWidget* tool)
{
    // Empty when the tool never opened a window and null once that window was deleted; the cast
    // also gives nullptr for any other object.
    const auto* held = tool ? tool->property(TrafficProperty).value<QPointer<QObject>>().data() : nullptr;
    return dynamic_cast<TrafficWindow*>(const_cast<QObject*>(held));
}

QPushButton* AddTrafficButton(QDialog* tool, modQNDT& mod, Dialogs& dialogs, const Place& p)
{
    QPushButton* button = MakeButton(tool, QStringLiteral("cmdTraffic"), QStringLiteral("Traffic\u2026"), p);
    button->setToolTip(QStringLiteral("Every request this window sends and what came back"));
    // Lives as long as the button.
    new KeptOnTop(tool, button);
    // mod and dialogs are captured by reference, so both must outlive the tool window.
    QObject::connect(button, &QPushButton::clicked, tool, [tool, &mod, &dialogs] {
        if (TrafficWindow* open = OpenTrafficWindow(tool)) {
            open->raise();
            open->activateWindow();
            return;
        }
        // Parented to the tool, so it is deleted with the tool even if it was never closed.
        auto* w = new TrafficWindow(mod, dialogs, tool);
        tool->setProperty(TrafficProperty, QVariant::fromValue(QPointer<QObject>(w)));
        w->show();
    });
    return button;
}

} // namespace qndt
