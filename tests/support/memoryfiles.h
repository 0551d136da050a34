#pragma once

#include "files.h"

#include <QFileInfo>

#include <limits>
#include <map>
#include <set>

namespace qndt::test {

// A disk in memory behind the file seam: files by path, device nodes,
// folders that refuse writing with the system's words, and a size that runs
// out part way through a write, as a real disk does (a copy being written
// takes room beside the file it will replace).
class MemoryFiles final : public FileSystem {
public:
    std::map<QString, QByteArray> files;
    std::set<QString> devices;
    std::map<QString, QString> refusingFolders;  // folder: reason ("Read-only file system")
    qint64 capacity = std::numeric_limits<qint64>::max();

    static QString noSpace() { return QStringLiteral("No space left on device"); }

    Kind kind(const QString& path) override
    {
        if (devices.count(path))
            return Kind::Other;
        return files.count(path) ? Kind::Regular : Kind::Missing;
    }
    Opened<Replacement> replace(const QString& path) override
    {
        if (const FileResult why = refused(path); !why.ok())
            return {nullptr, why};
        return {std::make_unique<Copy>(*this, path), {}};
    }
    Opened<Appending> append(const QString& path) override
    {
        if (const FileResult why = refused(path); !why.ok())
            return {nullptr, why};
        files[path];
        return {std::make_unique<End>(*this, path), {}};
    }
    qint64 used() const
    {
        qint64 n = pending_;
        for (const auto& f : files)
            n += f.second.size();
        return n;
    }

private:
    FileResult refused(const QString& path) const
    {
        const auto folder = refusingFolders.find(QFileInfo(path).path());
        if (folder == refusingFolders.end())
            return {};
        return {path, folder->second};
    }
    // Takes what fits of bytes into to; the reason when not all did.
    FileResult take(QByteArray& to, const QByteArray& bytes, bool pending)
    {
        const qint64 n = std::min<qint64>(bytes.size(), std::max<qint64>(0, capacity - used()));
        to += bytes.left(n);
        if (pending)
            pending_ += n;
        return n == bytes.size() ? FileResult {} : FileResult {{}, noSpace()};
    }

    class Copy final : public Replacement {
    public:
        Copy(MemoryFiles& fs, QString path) : fs_(fs), path_(std::move(path)) {}
        ~Copy() override { fs_.pending_ -= bytes_.size(); }
        FileResult write(const QByteArray& bytes) override { return fs_.take(bytes_, bytes, true); }
        FileResult commit() override
        {
            fs_.pending_ -= bytes_.size();
            fs_.files[path_] = std::exchange(bytes_, {});
            return {};
        }

    private:
        MemoryFiles& fs_;
        QString path_;
        QByteArray bytes_;
    };
    class End final : public Appending {
    public:
        End(MemoryFiles& fs, QString path) : fs_(fs), path_(std::move(path)) {}
        qint64 size() const override { return fs_.files[path_].size(); }
        FileResult write(const QByteArray& bytes) override { return fs_.take(fs_.files[path_], bytes, false); }
        FileResult truncate(qint64 size) override
        {
            fs_.files[path_].truncate(size);
            return {};
        }

    private:
        MemoryFiles& fs_;
        QString path_;
    };

    qint64 pending_ = 0;
};

} // namespace qndt::test
