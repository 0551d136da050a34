#pragma once

// Every file the tool writes (reports, saved traffic, daily logs) goes
// through one small seam, so a full disk, a read-only folder or a device node
// can be tried in tests. Above it: a set of files written whole or not at
// all, and rows appended whole or not at all.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qndt {

// How a file operation went: done, or why not in the system's own words
// ("No space left on device", "Permission denied"), for the file at path.
// Every widget-free call that can fail says so this way, with what it made
// where it makes something (Opened, RecordRead, OpenFailure): the reason
// comes back with the call, never through an out-parameter or a later getter.
struct FileResult {
    QString path;    // the file it is about, once known
    QString reason;  // empty: done
    bool ok() const { return reason.isEmpty(); }
    // "<path> could not be written: <reason>"
    QString message() const;
};

// A file opened, or why not (file is null then).
template <class File>
struct Opened {
    std::unique_ptr<File> file;
    FileResult why;
};

class FileSystem {
public:
    enum class Kind { Missing, Regular, Other };  // Other: a device, a folder, a pipe...

    // A new content for a file, written beside it: the file itself changes
    // only on commit, and not at all when this goes without commit.
    class Replacement {
    public:
        virtual ~Replacement() = default;
        // All of bytes, or the reason some could not be written.
        virtual FileResult write(const QByteArray& bytes) = 0;
        virtual FileResult commit() = 0;
    };
    // A file open for adding to its end.
    class Appending {
    public:
        virtual ~Appending() = default;
        virtual qint64 size() const = 0;
        // All of bytes, or the reason; part of them may have been written.
        virtual FileResult write(const QByteArray& bytes) = 0;
        virtual FileResult truncate(qint64 size) = 0;
    };

    virtual ~FileSystem() = default;
    virtual Kind kind(const QString& path) = 0;
    virtual Opened<Replacement> replace(const QString& path) = 0;
    // Created when missing.
    virtual Opened<Appending> append(const QString& path) = 0;
};

// The computer's own file system.
FileSystem& systemFiles();

// Why nothing is written to a path that is not a regular file.
QString notRegularReason();

struct FileContent {
    QString path;
    QByteArray bytes;
};
// Writes every file whole, or leaves every one as it was: nothing is put in
// place until all are written in full beside their places. Paths that are not
// regular files are refused.
FileResult writeFilesWhole(FileSystem& fs, const std::vector<FileContent>& files);

// Appends bytes (whole rows) or nothing: what a failed write left of them is
// taken back out, so the file ends where it ended before.
FileResult appendWhole(FileSystem::Appending& file, const QByteArray& bytes);

} // namespace qndt
