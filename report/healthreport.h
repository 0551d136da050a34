#pragma once

// The commissioning report: how every device in a scan has answered, as a
// self-contained HTML page for print and as CSV for a spreadsheet.

#include "devicehealth.h"
#include "files.h"
#include "installation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace qndt {

// The installation record the scan was held against, and what differed.
struct RecordComparison {
    QString name;  // the record's file name
    InstallationRecord record;
    std::vector<RecordDifference> differences;
};

struct ReportInfo {
    QString tool;      // "Local scan", "Network scan"
    QString port;
    QString version;
    QDateTime written;
    std::int64_t cycles = 0;
    std::optional<RecordComparison> against = std::nullopt;  // none: the section is left out
    // In the scan, but not answering in their windows when asked again on a
    // quiet line: named apart, never listed as devices.
    std::vector<DeviceId> unconfirmed {};
};

// The devices in the scan, in the order the window lists them.
using ScanSet = std::vector<DeviceId>;

// "ok", "errors", "never answered" or "not polled" (r null or no polls).
QString HealthStatus(const HealthRecord* r);

QString HealthReportHtml(const ReportInfo& info, const ScanSet& devices, const DeviceHealth& health);
// cycles: how many the scan ran, for a scan that held no device.
// kindKey, when given, adds a last column "kind" with each device's word for it.
QString HealthReportCsv(const ScanSet& devices, const DeviceHealth& health, std::int64_t cycles,
                        const std::function<QString(const DeviceId&)>& kindKey = {});

// The two files of a report: "site.html" and "site.csv".
struct ReportFiles {
    QString html;
    QString csv;
};
// The files for the name the technician chose, with or without an extension.
ReportFiles ReportFilesFor(const QString& chosen);
// Writes both files whole, or neither.
FileResult WriteHealthReport(FileSystem& fs, const ReportFiles& files, const ReportInfo& info, const ScanSet& devices,
                             const DeviceHealth& health);

} // namespace qndt
