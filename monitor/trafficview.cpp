/*
 * Draws frame rows as glyph runs prepared ahead of time, under a QHeaderView whose sections set
 * the column widths. setRows stores the rows and widens the frame column if a new frame needs it.
 * When the widget width has changed, it refits the header and gives the meaning column whatever is
 * left. It then reuses or builds one Line per frame sequence number, and paintEvent draws stripes,
 * column lines and those runs. relayout and columnsResized turn section widths into character
 * counts and text positions, and drop cached lines whose positions have gone stale. The sizing_
 * flag keeps the header's resize signal from treating the class's own resizes as the technician's.
 */
#include "trafficview.h"

#include "widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QToolTip>

#include <cmath>

namespace qndt {

namespace {
// The height is always divided into this many rows, however many frames there are.
constexpr int RowsShown = RxCapture::RingSlots;
constexpr int PadPx = 3;  // between a column's edge and its text
const QColor StripeBack {242, 242, 242};
const QColor ColumnLine {225, 225, 225};
constexpr int Columns = int(TrafficColumn::Count);
} // namespace

TrafficView::TrafficView(QWidget* parent)
    : QWidget(parent), header_(new QHeaderView(Qt::Horizontal, this)), headings_(new QStandardItemModel(0, Columns, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    headings_->setHorizontalHeaderLabels(trafficHeaders());
    headings_->setHeaderData(int(TrafficColumn::Gap), Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                             Qt::TextAlignmentRole);
    header_->setObjectName(QStringLiteral("hdrFrames"));
    header_->setModel(headings_);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setSectionsClickable(false);
    header_->setHighlightSections(false);
    header_->setStretchLastSection(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    connect(header_, &QHeaderView::sectionResized, this, [this](int section) {
        // Resizes made by this class set sizing_, so only a drag by the technician gets past here.
        if (sizing_)
            return;
        // Sized by the technician: the frame column keeps that width, and
        // the meaning gives or takes what another column took or gave.
        if (section == int(TrafficColumn::Frame))
            technicianSized_ = true;
        if (section != int(TrafficColumn::Meaning))
            fitMeaning();
        columnsResized();
        // columnsResized has cleared lines_, so every row is rebuilt with the new widths.
        setRows(std::move(rows_));
    });
    relayout();
}

void TrafficView::fitMeaning()
{
    int others = 0;
    for (int c = 0; c < Columns; ++c)
        if (c != int(TrafficColumn::Meaning))
            others += header_->sectionSize(c);
    sizing_ = true;
    // The meaning column takes what is left, but never less than the minimum section width: at
    // width 800 with the other columns 620 wide it gets 180, and in a narrow window the columns
    // run past the right edge.
    header_->resizeSection(int(TrafficColumn::Meaning), std::max(header_->minimumSectionSize(), width() - others));
    sizing_ = false;
}

// A column holds its characters and one blank, so no text touches the next.
int TrafficView::sectionWidthFor(int chars) const
{
    // With an advance of 7.2 px and 10 characters this gives ceil(11 × 7.2) + 6 = 86 px.
    return int(std::ceil((chars + 1) * advance_)) + 2 * PadPx;
}

int TrafficView::headerHeight() const
{
    return header_->sizeHint().height();
}

double TrafficView::rowStep() const
{
    // The step is fractional, so the rows fill the space under the header exactly.
    return double(height() - headerHeight()) / RowsShown;
}

void TrafficView::relayout()
{
    raw_ = QRawFont::fromFont(font());
    // Every glyph is placed one advance of 'M' apart. The floor of 1 keeps the division in
    // columnsResized finite.
    advance_ = std::max(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M')));
    const ColumnChars start = trafficColumnChars(0);
    header_->setMinimumSectionSize(sectionWidthFor(2));
    sizing_ = true;
    // The meaning column is left to fitMeaning, and the frame column keeps the technician's width
    // once it has been dragged.
    for (int c = 0; c < Columns; ++c)
        if (c != int(TrafficColumn::Meaning) && !(technicianSized_ && c == int(TrafficColumn::Frame)))
            header_->resizeSection(c, sectionWidthFor(start[std::size_t(c)]));
    sizing_ = false;
    if (!technicianSized_)
        frameChars_ = start[std::size_t(TrafficColumn::Frame)];
    // This forces the next setRows to refit the header, the meaning column and the text positions
    // even when the width is unchanged.
    laidOutWidth_ = -1;  // the next rows lay the columns out again
    setRows(std::move(rows_));
}

void TrafficView::columnsResized()
{
    columnX_.assign(Columns, 0);
    for (int c = 0; c < Columns; ++c) {
        columnX_[std::size_t(c)] = header_->sectionViewportPosition(c) + PadPx;
        // This is the reverse of sectionWidthFor, less the blank: a section of 86 px at 7.2 px
        // gives int(80 / 7.2) − 1 = 10 characters, and never fewer than 1.
        chars_[std::size_t(c)] = std::max(1, int((header_->sectionSize(c) - 2 * PadPx) / advance_) - 1);
    }
    // Cached lines hold glyph positions from the old layout.
    lines_.clear();
}

TrafficView::Line TrafficView::line(const QString& meaning, const QString& text) const
{
    // Every character takes one cell of the fixed pitch from where its
    // column's text begins; blanks need no glyph.
    QVector<quint32> indexes = raw_.glyphIndexesForString(text);
    QVector<quint32> kept;
    QVector<QPointF> positions;
    kept.reserve(indexes.size());
    positions.reserve(indexes.size());
    int column = 0;
    int columnStart = 0;
    // Glyph indexes follow the text's UTF-16 units; the loop stops at the shorter of the two.
    for (qsizetype i = 0; i < indexes.size() && i < text.size(); ++i) {
        // The column changes when i reaches the next column's start, counted in the same chars_
        // that trafficLine used to build the text.
        while (column + 1 < Columns && i >= trafficColumnStart(chars_, TrafficColumn(column + 1))) {
            ++column;
            columnStart = trafficColumnStart(chars_, TrafficColumn(column));
        }
        // Characters past a column's count are skipped. Each kept glyph sits at its column's x
        // plus its offset times the advance, so the text stays aligned to the header.
        if (text[i] == QLatin1Char(' ') || i >= columnStart + chars_[std::size_t(column)])
            continue;
        kept.push_back(indexes[i]);
        // The y of 0 is relative: paintEvent gives each row its baseline when it draws the run.
        positions.push_back(QPointF(columnX_[std::size_t(column)] + double(i - columnStart) * advance_, 0));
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
    bool resized = false;
    // The frame column grows to the longest frame shown, up to its limit,
    // until the technician sizes it; it does not shrink, so rows stay put.
    if (!technicianSized_) {
        int longest = frameChars_;
        // Only frames without a cached line are measured. frameChars_ never shrinks, so a cached
        // frame has already counted.
        for (const TrafficRow& row : rows_)
            if (lines_.find(row.record.meta.seq) == lines_.end())
                longest = std::max(longest, int(cellText(row, TrafficColumn::Frame).size()));
        // With frameChars_ at 20, a 60-character frame widens the column to sectionWidthFor(48); a
        // later 30-character frame changes nothing.
        if (std::min(longest, FrameCharsLimit) > frameChars_) {
            frameChars_ = std::min(longest, FrameCharsLimit);
            sizing_ = true;
            header_->resizeSection(int(TrafficColumn::Frame), sectionWidthFor(frameChars_));
            sizing_ = false;
            resized = true;
        }
    }
    // Sized while hidden, a widget gets its resize event only when shown.
    if (resized || width() != laidOutWidth_) {
        laidOutWidth_ = width();
        // The header has no layout to place it, so it is set to the full width here.
        header_->setGeometry(0, 0, width(), headerHeight());
        fitMeaning();
        columnsResized();
    }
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
            lines.emplace(row.record.meta.seq, line(meaning, trafficLine(row, chars_)));
    }
    // Lines of frames no longer among the rows go with the old map.
    lines_ = std::move(lines);
    update();
}

QString TrafficView::headerText() const { return trafficHeaderLine(chars_); }

QString TrafficView::lineText(int row) const
{
    return lines_.at(rows_.at(std::size_t(row)).record.meta.seq).text;
}

QColor TrafficView::lineColour(int row) const
{
    return rows_.at(std::size_t(row)).decoded.check == DecodedFrame::Check::Bad ? colours::Red : colours::Black;
}

QString TrafficView::toolTipAt(const QPoint& pos) const
{
    const double y = pos.y() - headerHeight();
    const int column = header_->logicalIndexAt(pos.x());
    if (y < 0 || column < 0)
        return {};
    // A y of 2.5 steps below the header falls on row 2.
    const auto row = std::size_t(y / rowStep());
    if (row >= rows_.size())
        return {};
    const QString text = cellText(rows_[row], TrafficColumn(column));
    // A tip shows only when the text is longer than the characters the column shows.
    return text.size() > chars_[std::size_t(column)] ? text : QString();
}

bool TrafficView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The event is taken here so that an empty tip hides any tip still shown.
        return true;
    }
    return QWidget::event(event);
}

void TrafficView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double top0 = headerHeight();
    const double step = rowStep();
    // The baseline centres the font's height within the row step.
    const double baseline = (step - raw_.ascent() - raw_.descent()) / 2 + raw_.ascent();
    p.fillRect(rect(), colours::White);
    // Odd rows are striped across all RowsShown rows, filled or not.
    for (int r = 1; r < RowsShown; r += 2)
        p.fillRect(QRectF(0, top0 + r * step, width(), step), StripeBack);
    p.setPen(ColumnLine);
    for (int c = 1; c < Columns; ++c) {
        // A line is drawn 1 px left of each column's start; none is drawn before the first column.
        const int x = header_->sectionViewportPosition(c) - 1;
        p.drawLine(x, int(top0), x, height());
    }
    for (int r = 0; r < int(rows_.size()) && r < RowsShown; ++r) {
        p.setPen(lineColour(r));
        // setRows makes a line for every row, so each row has one to look up.
        p.drawGlyphRun(QPointF(0, top0 + r * step + baseline), lines_.at(rows_[std::size_t(r)].record.meta.seq).glyphs);
    }
}

void TrafficView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width differs from laidOutWidth_, so setRows refits the columns.
    setRows(std::move(rows_));
}

void TrafficView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes the raw font, the advance and therefore every width.
    if (event->type() == QEvent::FontChange)
        relayout();
}

} // namespace qndt
