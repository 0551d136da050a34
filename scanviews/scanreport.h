#pragma once

// "Save Report…" of the scan windows: where the report goes and how it went.

#include "healthreport.h"

#include <functional>

class QWidget;

namespace qndt {

class FileDialogs;
class FileSystem;
class MessageBoxes;

struct ScanReporting {
    MessageBoxes* boxes = nullptr;  // nullptr: the standard boxes
    FileDialogs* files = nullptr;   // nullptr: the standard file dialog
    std::function<QString()> port;  // the port the scan runs on
    QString version;
    FileSystem* disk = nullptr;     // nullptr: the computer's own files
};

// Asks where to save, asks once before replacing any file, writes the HTML
// report of tool ("Local scan") and its CSV beside it, both whole or
// neither, and says how it went. A cancelled dialog writes nothing.
void SaveScanReport(QWidget* parent, const ScanReporting& how, const QString& tool, std::int64_t cycles,
                    const ScanSet& devices, const DeviceHealth& health);

} // namespace qndt
