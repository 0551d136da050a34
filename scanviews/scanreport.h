#pragma once

// "Save Report…" of the scan windows: where the report goes and how it went.

#include "healthreport.h"

#include <functional>

class QWidget;

namespace qndt {

struct Dialogs;
class FileSystem;

// What a saved report and record say of where they come from, and where they go.
struct ScanReporting {
    std::function<QString()> port;  // the port the scan runs on
    QString version;
    FileSystem* disk = nullptr;     // nullptr: the computer's own files
};

// Asks where to save, asks once before replacing any file, writes the HTML
// report of tool ("Local scan") and its CSV beside it, both whole or
// neither, and says how it went. A cancelled dialog writes nothing.
// With against, the report holds the scan against the installation record.
// unconfirmedOf, once the files are chosen: which of devices answered only
// late or out of turn when asked again; they are named apart, not listed.
void SaveScanReport(QWidget* parent, Dialogs& dialogs, const ScanReporting& how, const QString& tool,
                    std::int64_t cycles, const ScanSet& devices, const DeviceHealth& health,
                    std::optional<RecordComparison> against = std::nullopt,
                    const std::function<ScanSet(const ScanSet&)>& unconfirmedOf = {});

} // namespace qndt
