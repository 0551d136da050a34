#pragma once

// The commissioning report: how every device in a scan has answered, as a
// self-contained HTML page for print and as CSV for a spreadsheet.

#include "devicehealth.h"
#include "installation.h"

#include <QDateTime>
#include <QString>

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
};

// The devices in the scan, in the order the window lists them.
using ScanSet = std::vector<DeviceId>;

// "ok", "errors", "never answered" or "not polled" (r null or no polls).
QString HealthStatus(const HealthRecord* r);

QString HealthReportHtml(const ReportInfo& info, const ScanSet& devices, const DeviceHealth& health);
QString HealthReportCsv(const ScanSet& devices, const DeviceHealth& health);

// The CSV file that goes beside an HTML report: same name, ".csv".
QString CsvPathBeside(const QString& htmlPath);
// Writes both files, each whole or not at all. Empty on success, otherwise
// what went wrong, for the technician.
QString WriteHealthReport(const QString& htmlPath, const ReportInfo& info, const ScanSet& devices,
                          const DeviceHealth& health);

} // namespace qndt
