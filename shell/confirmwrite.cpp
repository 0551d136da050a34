/*
 * Checks each path to be written before anything is written. A path that exists but is not a
 * regular file stops everything with an error. Existing regular files are gathered into one yes/no
 * question.
 */
#include "confirmwrite.h"

#include "files.h"
#include "messageboxes.h"

#include <QDir>

namespace qndt {

bool ConfirmWrite(QWidget* parent, MessageBoxes& boxes, FileSystem& fs, const QString& title,
                  const QStringList& paths)
{
    QStringList existing;
    for (const QString& path : paths) {
        switch (fs.kind(path)) {
        case FileSystem::Kind::Missing: break;
        case FileSystem::Kind::Regular: existing << QDir::toNativeSeparators(path); break;
        // Refuses at the first such path, even if earlier paths already exist, so no question is
        // asked.
        case FileSystem::Kind::Other:
            boxes.show(parent, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, title,
                       FileResult {path, notRegularReason()}.message() +
                           QStringLiteral(".\r\nNothing was written; choose another name."));
            return false;
        }
    }
    if (existing.isEmpty())
        return true;
    // Paths are shown with the platform's separators, one per line when there are several.
    const QString question = existing.size() == 1
                                 ? QStringLiteral("%1 already exists.\r\nReplace it?").arg(existing[0])
                                 : QStringLiteral("These files already exist:\r\n%1\r\nReplace them?")
                                       .arg(existing.join(QStringLiteral("\r\n")));
    return boxes.show(parent, MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo, title, question) ==
           MessageBoxes::Answer::Yes;
}

} // namespace qndt
