#pragma once

// What the system itself says, where a message quotes it: a path as the
// system writes it (backslashes on Windows), and the system's reason for a
// file that cannot be opened ("No such file or directory" on Linux, other
// words on Windows and others again under Wine).

#include <QDir>
#include <QFile>
#include <QString>

namespace qndt::test {

inline QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why path, which the caller has made sure is not there, cannot be read
// (mode ReadOnly) or written (WriteOnly, for a path in a missing folder).
inline QString reasonItCannotOpen(const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    QFile file(path);
    return file.open(mode) ? QStringLiteral("(it opened)") : file.errorString();
}

} // namespace qndt::test
