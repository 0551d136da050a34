#include "scanreport.h"

#include "filedialogs.h"
#include "messageboxes.h"

#include <QDir>

namespace qndt {

void SaveScanReport(QWidget* parent, const ScanReporting& how, const ReportInfo& info, const ScanSet& devices,
                    const DeviceHealth& health)
{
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

    ReportInfo full = info;
    if (how.port)
        full.port = how.port();
    if (!how.version.isEmpty())
        full.version = how.version;
    const QString error = WriteHealthReport(path, full, devices, health);
    if (!error.isEmpty()) {
        boxes.show(parent, MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok, title,
                   error + QStringLiteral("\r\nThe totals are kept; choose another place and save again."));
        return;
    }
    boxes.show(parent, MessageBoxes::Icon::Information, MessageBoxes::Buttons::Ok, title,
               QStringLiteral("Report saved as %1\r\nand its table as %2.").arg(path, CsvPathBeside(path)));
}

} // namespace qndt
