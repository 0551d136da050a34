#include "scanreport.h"

#include "filedialogs.h"
#include "messageboxes.h"

#include <QDateTime>
#include <QDir>

namespace qndt {

void SaveScanReport(QWidget* parent, const ScanReporting& how, const QString& tool, std::int64_t cycles,
                    const ScanSet& devices, const DeviceHealth& health, std::optional<RecordComparison> against)
{
    ReportInfo info;
    info.against = std::move(against);
    info.tool = tool;
    info.written = QDateTime::currentDateTime();
    info.cycles = cycles;
    if (how.port)
        info.port = how.port();
    info.version = how.version;
    QtFileDialogs standardFiles;
    QtMessageBoxes standardBoxes;
    FileDialogs& files = how.files ? *how.files : standardFiles;
    MessageBoxes& boxes = how.boxes ? *how.boxes : standardBoxes;
    const QString title = QStringLiteral("Save Report");

    QString name = info.tool.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    name += QStringLiteral("-report-") + info.written.toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
            QStringLiteral(".html");
    QString path = files.saveFileName(parent, title, QDir::home().filePath(name),
                                      QStringLiteral("HTML report (*.html)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive))
        path += QStringLiteral(".html");

    const QString error = WriteHealthReport(path, info, devices, health);
    if (!error.isEmpty()) {
        boxes.show(parent, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   error + QStringLiteral("\r\nThe totals are kept; choose another place and save again."));
        return;
    }
    boxes.show(parent, MessageBoxes::Icon::Information, MessageBoxes::Buttons::Ok, title,
               QStringLiteral("Report saved as %1\r\nand its table as %2.").arg(path, CsvPathBeside(path)));
}

} // namespace qndt
