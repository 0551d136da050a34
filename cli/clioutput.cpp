/*
 * Turns a file descriptor into a write-only, unbuffered QIODevice that keeps the error number of
 * its first failed write and refuses every later write, and puts such numbers into words. Command
 * results are written from one Table in one of three formats. HumanTable pads the columns,
 * CsvTable writes the column keys and then the rows, and JsonRows makes one object per row keyed
 * by column. Emit picks among them by Format. The same cellString conversion turns each cell into
 * text for both the human table and CSV.
 */
#include "clioutput.h"

#include "cliargs.h"
#include "csv.h"
#include "hexcodec.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace qndt::cli {

OutputDevice::OutputDevice()
{
    // Unbuffered, so each write reaches put at once and a failure is caught at the write that
    // caused it, not at a later flush.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 OutputDevice::writeData(const char* data, qint64 size)
{
    // After a failure no later write reaches the descriptor, so failure_ keeps the first error
    // number.
    if (failure_)
        return -1;
    failure_ = put(data, size);
    if (!failure_)
        return size;
    setErrorString(SystemReason(failure_));
    return -1;
}

// Loops because a write may take fewer bytes than asked; returns 0 once every byte is out, or an
// error number.
int FdOutput::put(const char* data, qint64 size)
{
    while (size > 0) {
#ifdef Q_OS_UNIX
        // Once interrupted, a write that would block (nobody reads the pipe)
        // is given up rather than waited for.
        if (interrupted_ && interrupted_()) {
            // A zero-timeout poll only asks whether the pipe can take data now. If it cannot,
            // EINTR is returned rather than a write that might block for good; error or hangup
            // lets the write go ahead and report its own error.
            pollfd p {fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP)))
                return EINTR;
        }
        const ssize_t n = ::write(fd_, data, size_t(size));
#else
        // _write takes an unsigned count, so each call is capped at 1 << 30 bytes and the loop
        // writes the rest.
        const int n = ::_write(fd_, data, unsigned(std::min<qint64>(size, 1 << 30)));
#endif
        if (n < 0 && errno == EINTR) {
            // Ctrl-C or SIGTERM while the write was blocked.
            if (interrupted_ && interrupted_())
                return EINTR;
            // An interruption that the callback does not count, or any interruption when there is
            // no callback, retries the same bytes.
            continue;
        }
        // A write that returns 0 would loop forever, so it is reported as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= n;
    }
    return 0;
}

QString SystemReason(int err)
{
    switch (err) {
    // The usual ones in words that stay the same in every locale.
    case ENOSPC: return QStringLiteral("no space left on device");
    case EPIPE: return QStringLiteral("broken pipe");
    case EIO: return QStringLiteral("input/output error");
    default: break;
    }
    // Any other number takes strerror's text in the local encoding, with its first letter lowered
    // so it reads well after a colon.
    QString text = QString::fromLocal8Bit(std::strerror(err));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

namespace {

QString cellString(const QJsonValue& v, const QString& nothing)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers below 1e15 print without a decimal point (3.0 gives "3"); fractional or
        // larger values use 12 significant digits.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 12);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    // Null, arrays and objects all become the caller's placeholder, "-" in the human table and
    // empty in CSV.
    return nothing;
}

} // namespace

std::vector<Column> Columns(std::initializer_list<const char*> keys)
{
    std::vector<Column> columns;
    for (const char* key : keys)
        columns.push_back({QLatin1String(key), QString::fromLatin1(key).toUpper().replace(QLatin1Char('_'), QLatin1Char(' '))});
    return columns;
}

void Emit(QTextStream& out, Format format, const Table& table, const QString& human, QJsonObject document,
          const QString& rowsKey)
{
    switch (format) {
    case Format::Human: out << human; break;
    case Format::Csv: out << CsvTable(table); break;
    case Format::Json:
        // The document is taken by value, so adding the rows leaves the caller's object unchanged.
        document.insert(rowsKey, JsonRows(table));
        out << JsonText(document);
        break;
    }
}

QString HumanTable(const Table& table, const QString& indent)
{
    std::vector<QStringList> lines;
    QStringList heading;
    for (const Column& c : table.columns)
        heading << c.header;
    lines.push_back(heading);
    for (const auto& row : table.rows) {
        QStringList cells;
        for (const QJsonValue& v : row)
            cells << cellString(v, QStringLiteral("-"));
        lines.push_back(cells);
    }
    // Widths cover the heading and every row, but only for as many cells as there are columns.
    std::vector<int> width(table.columns.size(), 0);
    for (const QStringList& cells : lines)
        for (int i = 0; i < cells.size() && std::size_t(i) < width.size(); ++i)
            width[std::size_t(i)] = std::max(width[std::size_t(i)], int(cells.at(i).size()));
    QString text;
    for (const QStringList& cells : lines) {
        QString line = indent;
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // Each cell but the last is padded to its column width plus two spaces; the last is
            // not padded, so lines carry no trailing blanks.
            line += last ? cells.at(i) : cells.at(i).leftJustified(width[std::size_t(i)] + 2);
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

namespace {

QString csvLine(const std::vector<QJsonValue>& cells)
{
    QStringList out;
    for (const QJsonValue& v : cells) {
        const QString s = cellString(v, QString());
        // Strings go through csvText; numbers, "yes"/"no" and empty cells go through csvNumber.
        out << (v.isString() ? csvText(s) : csvNumber(s));
    }
    return csvRow(out);
}

QJsonObject jsonRow(const Table& table, const std::vector<QJsonValue>& row)
{
    QJsonObject o;
    // A row pairs cells with columns up to the shorter of the two, so any surplus cells or columns
    // are left out.
    for (std::size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
        o.insert(table.columns[i].key, row[i]);
    return o;
}

} // namespace

QString CsvTable(const Table& table)
{
    std::vector<QJsonValue> header;
    for (const Column& c : table.columns)
        header.emplace_back(c.key);
    QString text = csvLine(header);
    for (const auto& row : table.rows)
        text += csvLine(row);
    return text;
}

QJsonArray JsonRows(const Table& table)
{
    QJsonArray rows;
    for (const auto& row : table.rows)
        rows.append(jsonRow(table, row));
    return rows;
}

QString JsonText(const QJsonObject& document)
{
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

QString JsonLine(const QJsonObject& object)
{
    // Compact, with a newline appended, so each object takes exactly one line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

QString Hex2Text(int address)
{
    return QString::fromLatin1(Hex2(address));
}

QString Counted(std::int64_t n, const char* one, const char* many)
{
    // Only 1 takes the singular; 0 gives "0 frames".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString Ms(double us)
{
    // 1234 µs gives "1.2".
    return QString::number(us / 1000.0, 'f', 1);
}

QString Percent(double fraction)
{
    // A fraction of 0.5 gives "50.00".
    return QString::number(100.0 * fraction, 'f', 2);
}

} // namespace qndt::cli
