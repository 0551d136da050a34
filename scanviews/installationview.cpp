/*
 * Adds two buttons to a scan window for installation records, and shows how the scan differs from
 * the record held. Saving asks for a path and confirms overwriting. It then re-asks the devices
 * heard, when a confirmer is set, and writes a record that keeps the labels of the record held.
 * Comparing reads a file, rejects it when it cannot be read or fails RecordBusProblem, and gives
 * it to watch_. watch_ holds the record and its differences; refresh redraws only when watch_
 * reports a change, and setScanning hides the list while a scan runs.
 */
#include "installationview.h"

#include "confirmwrite.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "hexcodec.h"
#include "messageboxes.h"
#include "scanlabels.h"
#include "widgets.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qndt {

namespace {
// Text colour of the difference line: DiffersText when anything differs, AgreesText when nothing
// does.
const QColor DiffersText {176, 0, 0};
const QColor AgreesText {0, 112, 0};
// Qt file-dialog filter: the record's own double extension first, then any JSON file, then all
// files.
const char* const RecordFilter = "Installation record (*.qndt.json);;JSON (*.json);;All files (*)";

QString differenceCount(std::size_t n)
{
    return n == 1 ? QStringLiteral("1 difference") : QStringLiteral("%1 differences").arg(n);
}
} // namespace

QString DifferencesLine(const QString& recordName, const std::vector<RecordDifference>& differences,
                        const QFontMetrics& metrics, int width)
{
    // The record's name leads every form of the line, including the shortest.
    const QString head = QStringLiteral("Against %1: ").arg(recordName);
    if (differences.empty())
        return head + QStringLiteral("no differences, every recorded device answers");
    const QString count = differenceCount(differences.size());
    // Whole entries only: a cut one would read as another device.
    QStringList shown;
    // Tries every entry first, then one fewer on each pass, until the line fits the width. With
    // five entries where only two fit, the line ends with the first two and "; 3 more".
    for (std::size_t n = differences.size();; --n) {
        shown.clear();
        for (std::size_t i = 0; i < n; ++i)
            shown << DifferenceText(differences[i]);
        QString line = head + count + QStringLiteral(": ") + shown.join(QStringLiteral("; "));
        if (n < differences.size())
            line += QStringLiteral("; %1 more").arg(differences.size() - n);
        // Once n reaches zero nothing fits, so only the count and a pointer to the tooltip remain.
        // The return also ends the loop before n would wrap below zero.
        if (n == 0)
            return head + count + QStringLiteral(" (rest the mouse here to read them)");
        // Width is measured with the label's own font, so the fit matches what is drawn.
        if (metrics.horizontalAdvance(line) <= width)
            return line;
    }
}

InstallationRecordView::InstallationRecordView(QWidget* window, Dialogs& dialogs, InstallationBus bus,
                                               ScanReporting how, QString tool, std::function<bool(RecordKey)> inScan)
    : QObject(window), window_(window), dialogs_(dialogs), bus_(bus), how_(std::move(how)), tool_(std::move(tool)),
      inScan_(std::move(inScan))
{
    cmdSaveInstallation = MakeButton(window, QStringLiteral("cmdSaveInstallation"),
                                     QStringLiteral("Save Installation\u2026"), {0, 0, 1455, 330});
    cmdCompareWith = MakeButton(window, QStringLiteral("cmdCompareWith"), QStringLiteral("Compare With\u2026"),
                                {0, 0, 1335, 330});
    lblRecordDiff = Named(new QLabel(window), QStringLiteral("lblRecordDiff"));
    // Plain text, so a record name containing markup characters shows as typed.
    lblRecordDiff->setTextFormat(Qt::PlainText);
    lblRecordDiff->hide();
    lstRecordDiff = Named(new QListWidget(window), QStringLiteral("lstRecordDiff"));
    // The list is only for reading: no selection and no keyboard focus.
    lstRecordDiff->setSelectionMode(QAbstractItemView::NoSelection);
    lstRecordDiff->setFocusPolicy(Qt::NoFocus);
    lstRecordDiff->hide();
    connect(cmdSaveInstallation, &QPushButton::clicked, this, &InstallationRecordView::cmdSaveInstallation_Click);
    connect(cmdCompareWith, &QPushButton::clicked, this, &InstallationRecordView::cmdCompareWith_Click);
}

void InstallationRecordView::place(const Place& save, const Place& compare, const Place& line,
                                   const Place& list)
{
    PlaceControl(cmdSaveInstallation, save);
    PlaceControl(cmdCompareWith, compare);
    PlaceControl(lblRecordDiff, line);
    PlaceControl(lstRecordDiff, list);
    // The height placed here becomes the most the list may grow to in showDifferences.
    listMaxHeight_ = lstRecordDiff->height();
}

void InstallationRecordView::setScanning(bool running)
{
    running_ = running;
    cmdSaveInstallation->setEnabled(!running);
    cmdCompareWith->setEnabled(!running);
    // Same condition as at the end of showDifferences, so hiding during a scan and showing again
    // afterwards agree.
    lstRecordDiff->setVisible(!running && watch_.record() && !watch_.differences().empty());
}

void InstallationRecordView::refresh()
{
    // watch_.refresh reports whether anything changed; only then is the label and list rebuilt.
    if (watch_.refresh(inScan_))
        showDifferences();
}

void InstallationRecordView::showDifferences()
{
    if (!watch_.record()) {
        lblRecordDiff->hide();
        return;
    }
    const auto& diffs = watch_.differences();
    // The label's current width limits how many entries fit on the line.
    lblRecordDiff->setText(
        DifferencesLine(watch_.recordName(), diffs, lblRecordDiff->fontMetrics(), lblRecordDiff->width()));
    QPalette p = lblRecordDiff->palette();
    p.setColor(QPalette::WindowText, diffs.empty() ? AgreesText : DiffersText);
    lblRecordDiff->setPalette(p);
    QStringList all;
    for (const RecordDifference& d : diffs)
        all << DifferenceText(d);
    // The tooltip holds every difference, since the line may shorten or drop them. It is cleared
    // when nothing differs.
    lblRecordDiff->setToolTip(diffs.empty() ? QString()
                                            : QStringLiteral("Against %1:\n").arg(watch_.recordName()) +
                                                  all.join(QLatin1Char('\n')));
    lblRecordDiff->show();

    lstRecordDiff->clear();
    lstRecordDiff->addItems(all);
    // As tall as its entries, within the space it was given.
    const int rows = lstRecordDiff->count() * std::max(1, lstRecordDiff->sizeHintForRow(0));
    lstRecordDiff->resize(lstRecordDiff->width(),
                          std::min(listMaxHeight_, rows + 2 * lstRecordDiff->frameWidth() + 2));
    lstRecordDiff->setVisible(!running_ && !diffs.empty());
}

QString InstallationRecordView::toolTipAt(RecordKey key) const
{
    const QString differences = watch_.differencesAt(key);
    // Differences at a key take precedence over what the record says about that key.
    return differences.isEmpty() ? watch_.recordedAt(key) : differences;
}

std::optional<RecordComparison> InstallationRecordView::comparison() const
{
    if (!watch_.record())
        return std::nullopt;
    // The name, record and differences go to the report as one value.
    return RecordComparison {watch_.recordName(), *watch_.record(), watch_.differences()};
}

void InstallationRecordView::cmdSaveInstallation_Click()
{
    FileDialogs& files = dialogs_.files;
    MessageBoxes& boxes = dialogs_.boxes;
    const QString title = QStringLiteral("Save Installation");

    // The devices inScan_ accepts that watch_ finds answering; refusing early avoids asking for a
    // path when there is nothing to save.
    const std::vector<RecordKey> heard = watch_.answering(inScan_);
    if (heard.empty()) {
        boxes.show(window_, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   QStringLiteral("No device in the scan answers, so there is nothing to record."));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The tool name is lower-cased with spaces turned to hyphens, then the day and the record
    // extension are added.
    const QString name = tool_.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) +
                         QStringLiteral("-installation-") + now.toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral(".qndt.json");
    QString path = files.saveFileName(window_, title, files.inFolder(name), QLatin1String(RecordFilter));
    if (path.isEmpty())
        return;
    // The path goes through InstallationFilePath before the overwrite check, so the check and the
    // write use the same path.
    path = InstallationFilePath(path);
    // An injected file system, when given, is used for both the check and the write.
    FileSystem& disk = how_.disk ? *how_.disk : systemFiles();
    if (!ConfirmWrite(window_, boxes, disk, title, {path}))
        return;
    // A reply that came late is heard at the next address's turn: only what
    // answers again on a quiet line is recorded.
    std::vector<RecordKey> answering;
    QStringList unconfirmed;
    // Without a confirmer every heard device counts as confirmed. The result lines up index by
    // index with heard.
    const std::vector<bool> confirmed = confirm_ ? confirm_(heard) : std::vector<bool>(heard.size(), true);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (confirmed[i])
            answering.push_back(heard[i]);
        else
            unconfirmed << RecordKindName(heard[i].kind) + QLatin1Char(' ') +
                               QString::fromLatin1(Hex2(heard[i].address));
    }
    // Empty when all were confirmed; otherwise it is appended to whichever message follows.
    const QString notRecorded =
        unconfirmed.isEmpty() ? QString()
                              : QStringLiteral("\r\nNot recorded, %1: %2.")
                                    .arg(QLatin1String(UnconfirmedWords), unconfirmed.join(QStringLiteral(", ")));
    if (answering.empty()) {
        boxes.show(window_, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   QStringLiteral("No device in the scan answers when asked again, so there is nothing to "
                                  "record.") + notRecorded);
        return;
    }

    // Labels of the record held against carry over to the devices it shares.
    const InstallationRecord* labels = watch_.record() ? &*watch_.record() : nullptr;
    // Only confirmed devices are recorded; labels carry over from the record held, when there is
    // one.
    InstallationRecord record = RecordOfAnswering(bus_, answering, labels);
    record.taken = now;
    record.tool = how_.version;
    // The port is asked for only when a provider was given; otherwise the record's port is left as
    // built.
    if (how_.port)
        record.port = how_.port();
    const FileResult written = WriteInstallationFile(disk, path, record);
    // On failure the user is told that nothing was replaced, and no success message follows.
    if (!written.ok()) {
        boxes.show(window_, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   written.message() + QStringLiteral("\r\nNothing was replaced; choose another place and save "
                                                      "again."));
        return;
    }
    boxes.show(window_, MessageBoxes::Icon::Information, MessageBoxes::Buttons::Ok, title,
               QStringLiteral("Installation record of %1 devices saved as %2\r\nAdd labels (a room, a circuit) "
                              "in any text editor; \u201cCompare With\u2026\u201d holds a scan against it.%3")
                   .arg(record.devices.size())
                   .arg(QDir::toNativeSeparators(path), notRecorded));
}

void InstallationRecordView::cmdCompareWith_Click()
{
    FileDialogs& files = dialogs_.files;
    MessageBoxes& boxes = dialogs_.boxes;
    const QString title = QStringLiteral("Compare With");

    const QString path = files.openFileName(window_, title, files.folder(), QLatin1String(RecordFilter));
    if (path.isEmpty())
        return;
    // Nothing of a file that cannot be read is taken: the record held so far stays.
    RecordRead read = ReadInstallationFile(path);
    // A readable record is checked against this window's bus; an unreadable file's error becomes
    // the problem instead.
    const std::optional<QString> problem =
        read.record ? RecordBusProblem(*read.record, bus_) : std::optional<QString>(read.error);
    if (problem) {
        boxes.show(window_, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   *problem + (read.record ? QString() : QStringLiteral("\r\nCorrect the file and choose it again.")));
        return;
    }
    // Record, then name, then refresh, then redraw, so the line shows the new name together with
    // the new differences.
    watch_.setRecord(std::move(read.record));
    watch_.setRecordName(QFileInfo(path).fileName());
    watch_.refresh(inScan_);
    showDifferences();
}

} // namespace qndt
