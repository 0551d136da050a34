#pragma once

// The three faces of every command's result: an aligned table for a person,
// CSV for a spreadsheet, JSON for a script. A command fills a Table once and
// writes it in the format asked for.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qndt::cli {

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

// Every byte kept (Latin-1), for JSON, which escapes what it must.
QString Exact(const QByteArray& bytes);

QString Hex2Text(int address);
// Milliseconds with one decimal, from microseconds.
QString Ms(double us);
QString Percent(double fraction);

} // namespace qndt::cli
