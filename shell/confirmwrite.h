#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qndt {

class FileSystem;
class MessageBoxes;

// Before writing the files at paths: one that is not a regular file is
// refused with a message saying why; those that exist are named in one
// question. True when writing may go ahead.
bool ConfirmWrite(QWidget* parent, MessageBoxes& boxes, FileSystem& fs, const QString& title,
                  const QStringList& paths);

} // namespace qndt
