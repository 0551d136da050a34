/*
 * Carries out "Save Report…". It gathers the report's header facts, proposes a file name from the
 * tool and the time, and confirms replacing both target files. It then writes the HTML report and
 * its CSV through WriteHealthReport and tells the user the outcome. Devices that fail a fresh
 * confirmation are taken out of the device list and handed over separately in the report info.
 */
#include "scanreport.h"

#include "confirmwrite.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "messageboxes.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace qndt {

void SaveScanReport(QWidget* parent, Dialogs& dialogs, const ScanReporting& how, const QString& tool,
                    std::int64_t cycles, const ScanSet& devices, const DeviceHealth& health,
                    std::optional<RecordComparison> against, const std::function<ScanSet(const ScanSet&)>& unconfirmedOf)
{
    ReportInfo info;
    info.against = std::move(against);
    info.tool = tool;
    // The time is taken once so the file name and the report's header show the same moment.
    info.written = QDateTime::currentDateTime();
    info.cycles = cycles;
    if (how.port)
        info.port = how.port();
    info.version = how.version;
    FileDialogs& files = dialogs.files;
    MessageBoxes& boxes = dialogs.boxes;
    const QString title = QStringLiteral("Save Report");

    // "Local scan" becomes "local-scan-report-", followed by the time stamp and ".html".
    QString name = info.tool.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    name += QStringLiteral("-report-") + info.written.toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
            QStringLiteral(".html");
    const QString chosen = files.saveFileName(parent, title, files.inFolder(name),
                                              QStringLiteral("HTML report (*.html)"));
    // An empty name means the dialog was cancelled, so nothing is asked or written.
    if (chosen.isEmpty())
        return;
    FileSystem& disk = how.disk ? *how.disk : systemFiles();
    const ReportFiles report = ReportFilesFor(chosen);
    // Both file names are checked together; declining stops the save before any device is asked
    // again.
    if (!ConfirmWrite(parent, boxes, disk, title, {report.html, report.csv}))
        return;

    ScanSet listed = devices;
    // unconfirmedOf runs only after the files are chosen and accepted, so devices are asked again
    // only when a report will actually be written.
    if (unconfirmedOf) {
        info.unconfirmed = unconfirmedOf(devices);
        const auto named = [&](const DeviceId& id) {
            for (const DeviceId& u : info.unconfirmed)
                if (u.kind == id.kind && u.address == id.address)
                    return true;
            return false;
        };
        // Devices are matched by kind and address only. remove_if keeps the remaining devices in
        // their order.
        listed.erase(std::remove_if(listed.begin(), listed.end(), named), listed.end());
    }
    const FileResult written = WriteHealthReport(disk, report, info, listed, health);
    // On failure only the files were attempted, so the health totals and cycle count are unchanged
    // and the user can try another place.
    if (!written.ok()) {
        boxes.show(parent, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   written.message() + QStringLiteral("\r\nNothing was replaced. The totals are kept; choose "
                                                      "another place and save again."));
        return;
    }
    boxes.show(parent, MessageBoxes::Icon::Information, MessageBoxes::Buttons::Ok, title,
               QStringLiteral("Report saved as %1\r\nand its table as %2.")
                   .arg(QDir::toNativeSeparators(report.html), QDir::toNativeSeparators(report.csv)));
}

} // namespace qndt
