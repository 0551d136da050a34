#pragma once

// The installation record in a scan window: "Save Installation…" and
// "Compare With…" beside "Save Report…", the differences in the window's free
// space (a line along its foot that follows the scan, and while the scan is
// stopped every difference in the space the status frames leave empty), and
// what the record says of each address for its label's tooltip. Both scan
// windows use it.

#include "installation.h"
#include "scanreport.h"

#include <QObject>

#include <functional>
#include <optional>

class QFontMetrics;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace qndt {

struct Place;

class InstallationRecordView : public QObject {
    Q_OBJECT
public:
    // tool: "Local scan" or "Network scan"; inScan: whether the window
    // polls that device.
    InstallationRecordView(QWidget* window, Dialogs& dialogs, InstallationBus bus, ScanReporting how,
                           QString tool, std::function<bool(RecordKey)> inScan);

    // list: where the whole list may grow while stopped (it takes the height
    // its entries need).
    void place(const Place& save, const Place& compare, const Place& line, const Place& list);
    // Both buttons work, and the whole list shows, only while the scan is stopped.
    void setScanning(bool running);

    // A probe or poll; refresh() once a discovery, a cycle or a change of
    // the scan by hand is over.
    void heard(RecordKey key, bool answered) { watch_.heard(key, answered); }
    // The window cleared its found flags: nothing answers until asked again.
    void forget() { watch_.forget(); }
    void refresh();

    // For the tooltip of an address label: its differences, else what the
    // record says of it; empty without a record.
    QString toolTipAt(RecordKey key) const;
    // For the report: the record and its differences, if there is a record.
    std::optional<RecordComparison> comparison() const;
    const RecordWatch& watch() const { return watch_; }

    // How the window asks devices once more before they are recorded: true
    // for each that answered inside its window on a quiet line.
    void setConfirm(std::function<std::vector<bool>(const std::vector<RecordKey>&)> confirm)
    {
        confirm_ = std::move(confirm);
    }

    void cmdSaveInstallation_Click();
    void cmdCompareWith_Click();

    QPushButton* cmdSaveInstallation;
    QPushButton* cmdCompareWith;
    QLabel* lblRecordDiff;         // hidden until a record is chosen
    QListWidget* lstRecordDiff;    // every difference, while stopped

private:
    void showDifferences();

    QWidget* window_;
    Dialogs& dialogs_;
    InstallationBus bus_;
    ScanReporting how_;
    QString tool_;
    std::function<bool(RecordKey)> inScan_;
    std::function<std::vector<bool>(const std::vector<RecordKey>&)> confirm_;
    RecordWatch watch_;
    bool running_ = false;
    int listMaxHeight_ = 0;
};

// The differences in one line of at most width pixels in font: as many
// whole entries as fit, then how many more there are.
QString DifferencesLine(const QString& recordName, const std::vector<RecordDifference>& differences,
                        const QFontMetrics& metrics, int width);

} // namespace qndt
