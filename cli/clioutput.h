#pragma once

// The three faces of every command's result: an aligned table for a person,
// CSV for a spreadsheet, JSON for a script. A command fills a Table once and
// writes it in the format asked for.

#include <QByteArray>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace qndt::cli {

// Where standard output goes. The first write that fails is kept with the
// system's error number (no space left, a closed pipe), and nothing more is
// written after it: a command then ends at once instead of writing into the
// void.
class OutputDevice : public QIODevice {
public:
    OutputDevice();
    int failure() const { return failure_; }

protected:
    // Writes all of data; 0, or the error number of a failure.
    virtual int put(const char* data, qint64 size) = 0;

private:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;
    int failure_ = 0;
};

// Standard output (or any file descriptor) as it is. A write that blocks
// (nobody reads the pipe) gives up with EINTR once interrupted says so, so
// that Ctrl-C or SIGTERM still ends the command.
class FdOutput final : public OutputDevice {
public:
    explicit FdOutput(int fd, std::function<bool()> interrupted = {}) : fd_(fd), interrupted_(std::move(interrupted))
    {
    }

protected:
    int put(const char* data, qint64 size) override;

private:
    int fd_;
    std::function<bool()> interrupted_;
};

// "no space left on device": the system's words for an error number.
QString SystemReason(int err);

struct Column {
    QString key;     // CSV header and JSON member name
    QString header;  // the human table's heading
};

// Cells are strings, numbers or null (nothing to say: "-" in the table,
// empty in CSV, null in JSON).
struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<QJsonValue>> rows;
};

// Columns whose headings are their keys in capitals, "_" read as a space.
std::vector<Column> Columns(std::initializer_list<const char*> keys);

// Columns padded to their widest cell, a heading line first.
QString HumanTable(const Table& table, const QString& indent = {});
// A header row of keys, then the rows; CRLF line ends.
QString CsvTable(const Table& table);
QJsonArray JsonRows(const Table& table);
QString JsonText(const QJsonObject& document);   // indented, one document
QString JsonLine(const QJsonObject& object);     // compact, one line

enum class Format;
// A command's result in the format asked for: the human text as it is, the
// table as CSV, or document with the table's rows under rowsKey.
void Emit(QTextStream& out, Format format, const Table& table, const QString& human, QJsonObject document,
          const QString& rowsKey);

QString Hex2Text(int address);
// "1 frame", "3 frames".
QString Counted(std::int64_t n, const char* one, const char* many);
// Milliseconds with one decimal, from microseconds.
QString Ms(double us);
QString Percent(double fraction);

} // namespace qndt::cli
