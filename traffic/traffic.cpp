/*
 * Turns captured frames into traffic rows holding a wall time and a decoding, read against the
 * frame before only when their sequence numbers are consecutive. ringRecords lists a capture's
 * ring newest first; trafficRows pairs each entry with the next, older one and applies a
 * NodeFilter after decoding, so a reply keeps the node it took from its request. Rows render as
 * fixed-width table lines, each cell padded or cut to its column, and as CSV lines with UTC ISO
 * times. trafficCsv and saveTrafficCsv walk records oldest first, each against the row above.
 */
#include "traffic.h"

#include "csv.h"
#include "exchangetext.h"
#include "hexcodec.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace qndt {

TrafficRow trafficRow(const RxRecord& record, const RxRecord* before, std::int64_t wallAnchorMs)
{
    TrafficRow row;
    // For example, an 08:15:02.000 UTC anchor and startMs 1060 give 08:15:03.060.
    row.wallMs = wallAnchorMs + record.meta.startMs;
    row.record = record;
    // Only the frame completed just ahead of this one can hold its request.
    if (before && before->meta.seq + 1 == record.meta.seq) {
        const HeardFrame prior {before->text, before->meta.bus};
        row.decoded = decodeFrame({record.text, record.meta.bus}, &prior);
    } else {
        row.decoded = decodeFrame({record.text, record.meta.bus});
    }
    return row;
}

std::vector<RxRecord> ringRecords(const RxCapture& rx)
{
    std::vector<RxRecord> out;
    out.reserve(RxCapture::RingSlots);
    for (int k = 0; k < RxCapture::RingSlots; ++k) {
        // k = 0 reads slot RxIndex as the newest, each step goes one slot older, and adding
        // RingSlots before the modulo keeps the index from going negative.
        const auto slot = std::size_t((rx.RxIndex - k + RxCapture::RingSlots) % RxCapture::RingSlots);
        // Slots never written, and the empty text of the very first "[": no frame.
        if (rx.RxMetaRing[slot].seq == 0 || rx.RxRing[slot].isEmpty())
            continue;
        out.push_back({rx.RxRing[slot], rx.RxMetaRing[slot]});
    }
    return out;
}

std::optional<NodeFilter> NodeFilter::parse(const QString& text)
{
    // Commas, semicolons and whitespace separate, and empty parts are skipped, so blank text sets
    // no node and the filter still shows all; a repeated address sets the same bit again.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
    NodeFilter f;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        if (!address.match(part).hasMatch())
            return std::nullopt;
        f.nodes_.set(std::size_t(part.toInt(nullptr, 16)));
        f.all_ = false;
    }
    return f;
}

bool NodeFilter::accepts(const DecodedFrame& frame) const
{
    if (all_)
        return true;
    // Frames without a node, such as noise, pass only a filter that shows all.
    return frame.node && *frame.node >= 0 && *frame.node < 256 && nodes_.test(std::size_t(*frame.node));
}

std::vector<TrafficRow> trafficRows(const std::vector<RxRecord>& newestFirst, std::int64_t wallAnchorMs,
                                    const NodeFilter& filter)
{
    std::vector<TrafficRow> rows;
    rows.reserve(newestFirst.size());
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        // The next entry is the older one, so each frame is decoded against the one heard before
        // it, whether or not that one passes the filter.
        const RxRecord* before = i + 1 < newestFirst.size() ? &newestFirst[i + 1] : nullptr;
        TrafficRow row = trafficRow(newestFirst[i], before, wallAnchorMs);
        if (filter.accepts(row.decoded))
            rows.push_back(std::move(row));
    }
    return rows;
}

const QStringList& trafficHeaders()
{
    static const QStringList headers {QStringLiteral("Time"),    QStringLiteral("Gap (ms)"),
                                      QStringLiteral("Bus"),     QStringLiteral("Frame"),
                                      QStringLiteral("Meaning"), QStringLiteral("Check")};
    return headers;
}

QString timeOfDayText(std::int64_t wallMs)
{
    // Local time of day without a date; CSV lines use isoUtcText.
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString isoUtcText(std::int64_t wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

namespace {

QString meaningText(const TrafficRow& row)
{
    QString m = row.decoded.meaning;
    if (row.record.meta.droppedChars > 0)
        m += QStringLiteral(" (%1 more characters dropped)").arg(row.record.meta.droppedChars);
    return m;
}

QString busText(BusChannel bus) { return bus == BusChannel::Blue ? QStringLiteral("Blue") : QStringLiteral("Brown"); }

} // namespace

QString cellText(const TrafficRow& row, TrafficColumn column)
{
    switch (column) {
    case TrafficColumn::Time: return timeOfDayText(row.wallMs);
    // A negative gap, as fileRow sets it, shows as a blank cell.
    case TrafficColumn::Gap: return row.record.meta.gapMs < 0 ? QString() : QString::number(row.record.meta.gapMs);
    case TrafficColumn::Bus: return busText(row.record.meta.bus);
    case TrafficColumn::Frame: return rawFrameText(row.record.text);
    case TrafficColumn::Meaning: return meaningText(row);
    case TrafficColumn::Check: return checkText(row.decoded.check);
    case TrafficColumn::Count: break;
    }
    return {};
}

ColumnChars trafficColumnChars(int meaningChars)
{
    // Widths in TrafficColumn order; 12 fits "HH:mm:ss.zzz" exactly and the meaning column is
    // never narrower than 1.
    return {12, 8, 5, 28, std::max(1, meaningChars), 5};
}

QString fittedCell(TrafficColumn column, const QString& text, int chars)
{
    chars = std::max(1, chars);
    // Overlong text keeps chars - 1 characters plus an ellipsis, so the cell stays exactly chars
    // wide: a 61-character frame in 28 becomes 27 and "…".
    if (text.size() > chars)
        return text.left(chars - 1) + QChar(0x2026);
    return column == TrafficColumn::Gap ? text.rightJustified(chars) : text.leftJustified(chars);
}

namespace {

constexpr int ColumnGapChars = 2;

template <class CellOf>
QString line(const ColumnChars& chars, CellOf cellOf)
{
    QString out;
    for (int c = 0; c < int(TrafficColumn::Count); ++c) {
        // Two spaces go between columns, none before the first or after the last.
        if (c > 0)
            out += QString(ColumnGapChars, QLatin1Char(' '));
        out += fittedCell(TrafficColumn(c), cellOf(TrafficColumn(c)), chars[std::size_t(c)]);
    }
    return out;
}

} // namespace

int trafficLineFixedChars()
{
    int n = 0;
    for (int chars : trafficColumnChars(0))
        n += chars + ColumnGapChars;
    // Widths 12, 8, 5, 28, 1, 5 sum to 59, plus six gaps of 2 is 71; dropping the meaning's
    // clamped 1 and the one gap too many leaves 68.
    return n - 1 - ColumnGapChars;
}

int trafficColumnStart(const ColumnChars& chars, TrafficColumn column)
{
    // For example, Frame starts at 12 + 2 + 8 + 2 + 5 + 2 = 31.
    int start = 0;
    for (int c = 0; c < int(column); ++c)
        start += std::max(1, chars[std::size_t(c)]) + ColumnGapChars;
    return start;
}

QString trafficHeaderLine(const ColumnChars& chars)
{
    return line(chars, [](TrafficColumn c) { return trafficHeaders()[int(c)]; });
}

QString trafficLine(const TrafficRow& row, const ColumnChars& chars)
{
    return line(chars, [&](TrafficColumn c) { return cellText(row, c); });
}

QString trafficHeaderLine(int meaningChars) { return trafficHeaderLine(trafficColumnChars(meaningChars)); }
QString trafficLine(const TrafficRow& row, int meaningChars) { return trafficLine(row, trafficColumnChars(meaningChars)); }

QByteArray csvHeader()
{
    QStringList h = trafficHeaders();
    // CSV times are UTC, and the heading says so.
    h[int(TrafficColumn::Time)] = QStringLiteral("Time (UTC)");
    return csvTextRow(h).toLatin1();
}

QByteArray csvLine(const TrafficRow& row)
{
    QStringList cells;
    for (int c = 0; c < int(TrafficColumn::Count); ++c) {
        const auto column = TrafficColumn(c);
        // Gap goes through csvNumber, and the time is the full UTC ISO form instead of the table's
        // local time of day.
        if (column == TrafficColumn::Gap)
            cells << csvNumber(cellText(row, column));
        else
            cells << csvText(column == TrafficColumn::Time ? isoUtcText(row.wallMs) : cellText(row, column));
    }
    // Every cell is ASCII: frames are escaped, meanings are built from hex text.
    return csvRow(cells).toLatin1();
}

TrafficRow fileRow(const RxRecord& record, const RxRecord* above, std::int64_t wallAnchorMs)
{
    TrafficRow row = trafficRow(record, above, wallAnchorMs);
    // A file's gap is to the row above, so it is blanked when that row is absent or not the frame
    // just before.
    if (!above || above->meta.seq + 1 != record.meta.seq)
        row.record.meta.gapMs = -1;
    return row;
}

QByteArray trafficCsv(const std::deque<RxRecord>& records, std::int64_t wallAnchorMs)
{
    QByteArray out = csvHeader();
    const RxRecord* above = nullptr;
    for (const RxRecord& r : records) {
        out += csvLine(fileRow(r, above, wallAnchorMs));
        // Records run oldest first, so the element just walked is the row above.
        above = &r;
    }
    return out;
}

FileResult saveTrafficCsv(FileSystem& fs, const QString& path, const std::deque<RxRecord>& records,
                          std::int64_t wallAnchorMs)
{
    // The whole CSV is built in memory before anything is written.
    return writeFilesWhole(fs, {{path, trafficCsv(records, wallAnchorMs)}});
}

} // namespace qndt
