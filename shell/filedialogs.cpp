/*
 * Remembers the folder of each file the technician picks so the next dialog starts there, and
 * supplies the Qt file dialogs behind the abstract ask calls.
 */
#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace qndt {

QString FileDialogs::folder() const
{
    if (!lastFolder_.isEmpty())
        return lastFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents location is known or it is not a directory.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString FileDialogs::inFolder(const QString& name) const
{
    return QDir(folder()).filePath(name);
}

QString FileDialogs::chosen(const QString& path)
{
    // A cancelled dialog returns empty and leaves the remembered folder as it was.
    if (!path.isEmpty())
        lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtFileDialogs::askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtFileDialogs::askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

} // namespace qndt
