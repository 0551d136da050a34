#include "trafficview.h"

#include "widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace qndt {

namespace {
constexpr int RowsShown = RxCapture::RingSlots + 1;  // the header and the ring
constexpr int MarginPx = 3;
const QColor HeaderBack {224, 224, 224};
const QColor StripeBack {242, 242, 242};

} // namespace

TrafficView::TrafficView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

int TrafficView::meaningChars() const
{
    const int lineChars = int((width() - 2 * MarginPx) / advance_);
    return std::max(8, lineChars - trafficLineFixedChars() - 1);
}

void TrafficView::relayout()
{
    raw_ = QRawFont::fromFont(font());
    advance_ = std::max(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M')));
    header_ = line({}, trafficHeaderLine(meaningChars()));
    lines_.clear();
    setRows(std::move(rows_));
}

TrafficView::Line TrafficView::line(const QString& meaning, const QString& text) const
{
    // Every character takes one cell of the fixed pitch; blanks need no glyph.
    QVector<quint32> indexes = raw_.glyphIndexesForString(text);
    QVector<quint32> kept;
    QVector<QPointF> positions;
    kept.reserve(indexes.size());
    positions.reserve(indexes.size());
    for (qsizetype i = 0; i < indexes.size() && i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            continue;
        kept.push_back(indexes[i]);
        positions.push_back(QPointF(double(i) * advance_, 0));
    }
    Line l {meaning, text, {}};
    l.glyphs.setRawFont(raw_);
    l.glyphs.setGlyphIndexes(kept);
    l.glyphs.setPositions(positions);
    return l;
}

void TrafficView::setRows(std::vector<TrafficRow> rows)
{
    rows_ = std::move(rows);
    const int meaningWidth = meaningChars();
    std::unordered_map<std::uint64_t, Line> lines;
    lines.reserve(rows_.size());
    for (const TrafficRow& row : rows_) {
        const QString meaning = cellText(row, TrafficColumn::Meaning);
        auto old = lines_.find(row.record.meta.seq);
        // A frame keeps its line while it moves down; only its meaning can
        // change, once the request before it has left the ring.
        if (old != lines_.end() && old->second.meaning == meaning)
            lines.emplace(row.record.meta.seq, std::move(old->second));
        else
            lines.emplace(row.record.meta.seq, line(meaning, trafficLine(row, meaningWidth)));
    }
    lines_ = std::move(lines);
    update();
}

QString TrafficView::headerText() const { return header_.text; }

QString TrafficView::lineText(int row) const
{
    return lines_.at(rows_.at(std::size_t(row)).record.meta.seq).text;
}

QColor TrafficView::lineColour(int row) const
{
    return rows_.at(std::size_t(row)).decoded.check == DecodedFrame::Check::Bad ? colours::Red : colours::Black;
}

void TrafficView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double step = double(height()) / RowsShown;
    const double baseline = (step - raw_.ascent() - raw_.descent()) / 2 + raw_.ascent();
    p.fillRect(rect(), colours::White);
    p.fillRect(QRectF(0, 0, width(), step), HeaderBack);
    p.setPen(colours::Black);
    p.drawGlyphRun(QPointF(MarginPx, baseline), header_.glyphs);
    for (int r = 0; r < int(rows_.size()) && r + 1 < RowsShown; ++r) {
        const double top = (r + 1) * step;
        if (r % 2)
            p.fillRect(QRectF(0, top, width(), step), StripeBack);
        p.setPen(lineColour(r));
        p.drawGlyphRun(QPointF(MarginPx, top + baseline), lines_.at(rows_[std::size_t(r)].record.meta.seq).glyphs);
    }
}

void TrafficView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TrafficView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

} // namespace qndt
