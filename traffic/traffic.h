#pragma once

#include "files.h"
#include "framedecoder.h"
#include "rxcapture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace qndt {

// One captured frame as the detailed monitor and its files show it.
struct TrafficRow {
    std::int64_t wallMs = 0;  // UTC, ms since the epoch
    RxRecord record;
    DecodedFrame decoded;
};

// before: the frame completed just ahead of this one, when still known.
TrafficRow trafficRow(const RxRecord& record, const RxRecord* before, std::int64_t wallAnchorMs);

// The ring's frames, newest first; slots that hold no frame are left out.
std::vector<RxRecord> ringRecords(const RxCapture& rx);

// Which addresses the detailed table shows: "05", "03,05,0A"; empty for all.
class NodeFilter {
public:
    // Nothing when the text is not a list of one- or two-digit hexadecimal addresses.
    static std::optional<NodeFilter> parse(const QString& text);
    bool showsAll() const { return all_; }
    // A reply counts with the address of its request.
    bool accepts(const DecodedFrame& frame) const;

private:
    bool all_ = true;
    std::bitset<256> nodes_;
};

// Rows of the detailed table, newest first, decoded against the frame before each.
std::vector<TrafficRow> trafficRows(const std::vector<RxRecord>& newestFirst, std::int64_t wallAnchorMs,
                                    const NodeFilter& filter);

// Columns of the table and the files, in order.
enum class TrafficColumn { Time, Gap, Bus, Frame, Meaning, Check, Count };
const QStringList& trafficHeaders();

QString timeOfDayText(std::int64_t wallMs);  // local "HH:mm:ss.zzz"
QString isoUtcText(std::int64_t wallMs);     // "2026-12-13T08:15:02.125Z"
// The text of one cell; the time column as a time of day.
QString cellText(const TrafficRow& row, TrafficColumn column);

// The detailed table drawn as lines of a fixed-pitch font: every column
// padded to its width in characters, text too long for it cut short with
// "…", two blanks between columns.
using ColumnChars = std::array<int, std::size_t(TrafficColumn::Count)>;
// The widths a table starts with, the meaning as wide as asked.
ColumnChars trafficColumnChars(int meaningChars);
// One cell in chars characters: padded, or cut short visibly.
QString fittedCell(TrafficColumn column, const QString& text, int chars);
// Where a column's cell begins in a line.
int trafficColumnStart(const ColumnChars& chars, TrafficColumn column);
QString trafficHeaderLine(const ColumnChars& chars);
QString trafficLine(const TrafficRow& row, const ColumnChars& chars);
// With the widths a table starts with.
QString trafficHeaderLine(int meaningChars);
QString trafficLine(const TrafficRow& row, int meaningChars);
// Characters of such a line besides the meaning.
int trafficLineFixedChars();

// CSV (RFC 4180, CRLF line ends), times in ISO 8601 UTC.
QByteArray csvHeader();
QByteArray csvLine(const TrafficRow& row);

// A row of a file, decoded against the row above it. Its gap is to the frame
// before it, so it is left blank when that frame is not the row above (the
// first row of a file, or one after frames the file does not hold).
TrafficRow fileRow(const RxRecord& record, const RxRecord* above, std::int64_t wallAnchorMs);

// The header and a row for every record.
QByteArray trafficCsv(const std::deque<RxRecord>& records, std::int64_t wallAnchorMs);
// Written whole or not at all: a file already at path stays as it was when
// anything fails, and only a regular file is replaced.
FileResult saveTrafficCsv(FileSystem& fs, const QString& path, const std::deque<RxRecord>& records,
                          std::int64_t wallAnchorMs);

} // namespace qndt
