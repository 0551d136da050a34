/*
 * Writes captured frames as CSV lines into one file per UTC day. start opens the file for the day
 * of the given wall time; each append turns a record into a row, using the record before it and
 * the wall anchor. If the row's wall time falls on another day, append reopens onto that day's
 * file before writing. Every write is flushed, and any failure goes through fail, which keeps the
 * reason and drops the device, so running() stays false from then on.
 */
#include "trafficlog.h"

#include "traffic.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace qndt {

namespace {
// UTC is used so the file changes at UTC midnight whatever the local time zone.
QDate utcDay(std::int64_t wallMs) { return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc()).date(); }
} // namespace

std::unique_ptr<QIODevice> TrafficLog::openFile(const QString& path)
{
    // The result of open is not checked here; open() sees a closed device through isOpen() and
    // takes its errorString() as the reason.
    auto file = std::make_unique<QFile>(path);
    (void)file->open(QIODevice::WriteOnly | QIODevice::Append);
    return file;
}

TrafficLog::TrafficLog(QString basePath, std::int64_t wallAnchorMs, Opener opener)
    : base_(std::move(basePath)), anchor_(wallAnchorMs), opener_(std::move(opener))
{
}

TrafficLog::~TrafficLog() = default;

QString TrafficLog::pathFor(const QDate& day) const
{
    const QFileInfo info(base_);
    // Only a ".csv" suffix, in any case, is dropped from the stem: "night.csv" and "night" both
    // give "night-YYYY-MM-DD.csv", while "a.txt" gives "a.txt-YYYY-MM-DD.csv".
    const QString stem =
        info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? info.completeBaseName() : info.fileName();
    return QDir(info.path()).filePath(stem + QLatin1Char('-') + day.toString(Qt::ISODate) + QStringLiteral(".csv"));
}

bool TrafficLog::start(std::int64_t wallNowMs)
{
    return open(utcDay(wallNowMs));
}

bool TrafficLog::open(const QDate& day)
{
    // The old day's file is closed before anything else, so a failed open leaves running() false;
    // day_ and path_ are set first so the error names the file tried.
    device_.reset();
    day_ = day;
    path_ = pathFor(day);
    std::unique_ptr<QIODevice> device = opener_(path_);
    if (!device || !device->isOpen()) {
        // A null device gives an empty reason.
        fail(device ? device->errorString() : QString());
        return false;
    }
    device_ = std::move(device);
    // A file carried on from earlier the same day already has its header.
    return device_->size() > 0 || write(csvHeader());
}

bool TrafficLog::append(const RxRecord& record)
{
    if (!running())
        return false;
    // The record is kept as the next row's predecessor even if writing this row then fails.
    const TrafficRow row = trafficRow(record, before_ ? &*before_ : nullptr, anchor_);
    before_ = record;
    // The day comes from the row's own wall time, not from the clock now: a frame at 00:00:01 UTC
    // after one at 23:59:59 opens the next day's file, which gets its header if it is empty.
    if (utcDay(row.wallMs) != day_ && !open(utcDay(row.wallMs)))
        return false;
    return write(csvLine(row));
}

bool TrafficLog::write(const QByteArray& bytes)
{
    // Flushed at once: what was heard is on disk even if the tool is killed,
    // and a full disk shows at the frame that meets it.
    bool ok = device_->write(bytes) == bytes.size();
    // Only file devices are flushed; any other device is judged by the byte count written alone.
    if (auto* file = qobject_cast<QFileDevice*>(device_.get()); ok && file)
        ok = file->flush();
    if (!ok)
        fail(device_->errorString());
    return ok;
}

void TrafficLog::fail(const QString& reason)
{
    error_ = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path_), reason);
    device_.reset();
}

} // namespace qndt
