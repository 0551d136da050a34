#pragma once

#include "rxcapture.h"

#include <QDate>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>


namespace qndt {

// Appends every completed frame to a CSV file, one file per day (UTC), for
// watching a bus overnight. A write that fails stops the log for good; the
// capture itself goes on.
class TrafficLog {
public:
    // Opens path for appending; the device may come back closed, with its reason.
    using Opener = std::function<std::unique_ptr<QIODevice>(const QString& path)>;
    static std::unique_ptr<QIODevice> openFile(const QString& path);

    TrafficLog(QString basePath, std::int64_t wallAnchorMs, Opener opener = openFile);
    ~TrafficLog();

    // Opens the file of the day wallNowMs falls in. False: error() says why.
    bool start(std::int64_t wallNowMs);
    // False once the log has stopped (now or before).
    bool append(const RxRecord& record);

    bool running() const { return device_ != nullptr; }
    const QString& error() const { return error_; }
    const QString& currentPath() const { return path_; }
    // "night.csv" logs into "night-2026-12-13.csv" beside it.
    QString pathFor(const QDate& day) const;

private:
    bool open(const QDate& day);
    bool write(const QByteArray& bytes);
    void fail(const QString& reason);

    QString base_;
    std::int64_t anchor_;
    Opener opener_;
    std::unique_ptr<QIODevice> device_;
    QDate day_;
    QString path_;
    QString error_;
    std::optional<RxRecord> before_;
};

} // namespace qndt
