#pragma once

#include "files.h"
#include "rxcapture.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace qndt {

// Appends every completed frame to a CSV file, one file per day (UTC), for
// watching a bus overnight. A file holds whole rows only: a row that cannot
// be written whole is taken back out, and the log stops for good; the
// capture itself goes on.
class TrafficLog {
public:
    TrafficLog(QString basePath, std::int64_t wallAnchorMs, FileSystem& fs = systemFiles());
    ~TrafficLog();

    // Opens the file of the day wallNowMs falls in.
    FileResult start(std::int64_t wallNowMs);
    // Once the log has stopped (now or before), why it stopped.
    FileResult append(const RxRecord& record);

    bool running() const { return file_ != nullptr; }
    const QString& currentPath() const { return path_; }
    // "night.csv" logs into "night-2026-12-13.csv" beside it.
    QString pathFor(const QDate& day) const;

private:
    FileResult open(const QDate& day);
    FileResult write(const QByteArray& bytes);
    FileResult fail(const QString& reason);

    QString base_;
    std::int64_t anchor_;
    FileSystem& fs_;
    std::unique_ptr<FileSystem::Appending> file_;
    QDate day_;
    QString path_;
    FileResult stopped_;  // why the log stopped; ok while it has not
    std::optional<RxRecord> above_;  // the row written last
};

} // namespace qndt
