#include "trafficlog.h"

#include "traffic.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace qndt {

namespace {
QDate utcDay(std::int64_t wallMs) { return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc()).date(); }
} // namespace

TrafficLog::TrafficLog(QString basePath, std::int64_t wallAnchorMs, FileSystem& fs)
    : base_(std::move(basePath)), anchor_(wallAnchorMs), fs_(fs)
{
}

TrafficLog::~TrafficLog() = default;

QString TrafficLog::pathFor(const QDate& day) const
{
    const QFileInfo info(base_);
    const QString stem =
        info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? info.completeBaseName() : info.fileName();
    return QDir(info.path()).filePath(stem + QLatin1Char('-') + day.toString(Qt::ISODate) + QStringLiteral(".csv"));
}

FileResult TrafficLog::start(std::int64_t wallNowMs)
{
    return open(utcDay(wallNowMs));
}

FileResult TrafficLog::open(const QDate& day)
{
    file_.reset();
    day_ = day;
    path_ = pathFor(day);
    // Appending to a pipe or a device could block the window or feed a terminal.
    if (fs_.kind(path_) == FileSystem::Kind::Other)
        return fail(notRegularReason());
    auto [file, why] = fs_.append(path_);
    if (!file)
        return fail(why.reason);
    file_ = std::move(file);
    // A file carried on from earlier the same day already has its header.
    return file_->size() > 0 ? FileResult {} : write(csvHeader());
}

FileResult TrafficLog::append(const RxRecord& record)
{
    if (!running())
        return stopped_;
    if (record.text.isEmpty())
        return {};  // the empty text before a first "[" is no frame
    const TrafficRow row = fileRow(record, above_ ? &*above_ : nullptr, anchor_);
    above_ = record;
    if (utcDay(row.wallMs) != day_)
        if (const FileResult opened = open(utcDay(row.wallMs)); !opened.ok())
            return opened;
    return write(csvLine(row));
}

FileResult TrafficLog::write(const QByteArray& bytes)
{
    // Each row goes to the system at once: what was heard is on disk even if
    // the tool is killed, and a full disk shows at the row that meets it.
    const FileResult r = appendWhole(*file_, bytes);
    return r.ok() ? r : fail(r.reason);
}

FileResult TrafficLog::fail(const QString& reason)
{
    stopped_ = FileResult {path_, reason};
    file_.reset();
    return stopped_;
}

} // namespace qndt
