/*
 * Puts the file seam on the computer's own disk and builds the two whole-or-nothing writes on top
 * of it. SystemFiles hands out replacements backed by QSaveFile, which writes a copy beside the
 * target and puts it in place on commit, and appenders backed by a QFile opened to append. Both
 * are opened unbuffered, so a short write shows up with the system's own reason. writeFilesWhole
 * refuses any path that is not a regular file, then writes every copy in full, and only then
 * commits them in order. appendWhole notes the size before writing and cuts the file back to it
 * when the write fails.
 */
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qndt {

QString FileResult::message() const
{
    return QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString notRegularReason()
{
    return QStringLiteral("it is not a regular file (a device, a folder or a pipe); the tool writes only to "
                          "regular files");
}

namespace {

FileResult failure(const QFileDevice& file)
{
    const QString why = file.errorString();
    // The path is left empty for the caller to fill in. An empty errorString is replaced because
    // an empty reason would read as success through ok().
    return {{}, why.isEmpty() ? QStringLiteral("the system gave no reason") : why};
}

// Unbuffered, a write that runs out of room part way returns what it wrote
// with no error; only the next one fails, with the system's reason (a
// buffered flush would say "Unknown error").
FileResult writeAll(QFileDevice& file, const QByteArray& bytes)
{
    // A short write returns a positive count, so the loop sends the rest, and that second call is
    // the one that fails. A count of zero is treated as a failure so the loop cannot spin.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return failure(file);
        done += n;
    }
    return {};
}

class SystemReplacement final : public FileSystem::Replacement {
public:
    explicit SystemReplacement(const QString& path) : file_(path) {}
    bool open() { return file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    const QSaveFile& file() const { return file_; }
    FileResult write(const QByteArray& bytes) override { return writeAll(file_, bytes); }
    FileResult commit() override { return file_.commit() ? FileResult {} : failure(file_); }

private:
    QSaveFile file_;  // discards its copy when destroyed uncommitted
};

class SystemAppending final : public FileSystem::Appending {
public:
    explicit SystemAppending(const QString& path) : file_(path) {}
    bool open() { return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }
    const QFile& file() const { return file_; }
    qint64 size() const override { return file_.size(); }
    FileResult write(const QByteArray& bytes) override { return writeAll(file_, bytes); }
    FileResult truncate(qint64 size) override { return file_.resize(size) ? FileResult {} : failure(file_); }

private:
    QFile file_;
};

class SystemFiles final : public FileSystem {
public:
    Kind kind(const QString& path) override
    {
        const QFileInfo info(path);  // follows links: a link to a device is a device
        if (info.isFile())
            return Kind::Regular;
        // A dangling link does not exist, because QFileInfo follows it, but it is still a symlink.
        // It is therefore Other and nothing is created through it. Only a path with nothing at all
        // there is Missing.
        return info.exists() || info.isSymLink() ? Kind::Other : Kind::Missing;
    }
    Opened<Replacement> replace(const QString& path) override
    {
        return opened<Replacement>(std::make_unique<SystemReplacement>(path));
    }
    Opened<Appending> append(const QString& path) override
    {
        return opened<Appending>(std::make_unique<SystemAppending>(path));
    }

private:
    // Opens the new file. On failure it takes the reason from that file's errorString before the
    // object is destroyed, so a QSaveFile's copy goes with it. It returns the file as an Opened of
    // its base class.
    template <class Base, class F>
    static Opened<Base> opened(std::unique_ptr<F> f)
    {
        if (f->open())
            return {std::move(f), {}};
        return {nullptr, failure(f->file())};
    }
};

} // namespace

FileSystem& systemFiles()
{
    // There is one shared instance, built on the first call.
    static SystemFiles files;
    return files;
}

FileResult writeFilesWhole(FileSystem& fs, const std::vector<FileContent>& files)
{
    // Every path is checked before any is opened, so one device path stops the whole set before a
    // single copy is made.
    for (const FileContent& f : files)
        if (fs.kind(f.path) == FileSystem::Kind::Other)
            return {f.path, notRegularReason()};
    std::vector<std::unique_ptr<FileSystem::Replacement>> written;
    for (const FileContent& f : files) {
        // When opening fails, file is null and r already holds the reason. Otherwise r is the
        // write's result. In both cases the path is set below, because failure() leaves it empty.
        auto [file, r] = fs.replace(f.path);
        if (file)
            r = file->write(f.bytes);
        if (!r.ok()) {
            r.path = f.path;
            return r;  // every copy written so far is discarded, nothing replaced
        }
        written.push_back(std::move(file));
    }
    QStringList replaced;
    // Each entry in written lines up with files[i], because the loop above pushed exactly one
    // entry per file, in order.
    for (std::size_t i = 0; i < written.size(); ++i) {
        FileResult r = written[i]->commit();
        if (!r.ok()) {
            // Only putting a copy in place failed, which a rename seldom does.
            r.path = files[i].path;
            // Commits already done cannot be undone, so they are named. For example, if the second
            // of three commits fails, the message ends "(C:\out\a.csv was written)".
            if (!replaced.isEmpty())
                r.reason += QStringLiteral(" (%1 was written)").arg(replaced.join(QStringLiteral(", ")));
            return r;
        }
        replaced << QDir::toNativeSeparators(files[i].path);
    }
    return {};
}

FileResult appendWhole(FileSystem::Appending& file, const QByteArray& bytes)
{
    const qint64 before = file.size();
    FileResult r = file.write(bytes);
    if (r.ok())
        return r;
    // This cuts off whatever part of bytes reached the file, so the file ends at its old size
    // again.
    const FileResult back = file.truncate(before);
    if (!back.ok())
        r.reason += QStringLiteral("; the part written could not be taken back out: %1").arg(back.reason);
    return r;
}

} // namespace qndt
