#pragma once

#include "traffic.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QWidget>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QHeaderView;
class QStandardItemModel;

namespace qndt {

// The detailed monitor's table: a header and up to 50 rows, newest first,
// frames whose check fails in red. Each row is one line of a fixed-pitch font
// turned into glyphs once, without text layout, so a redraw ten times a
// second stays cheap however many frames are new. The header is a standard
// one, so the technician can widen a column by dragging its edge; the frame
// column grows to the longest frame shown, up to a limit, and a cell cut
// short shows its whole text as a tooltip.
class TrafficView final : public QWidget {
    Q_OBJECT
public:
    // The frame column grows by itself up to this many characters.
    static constexpr int FrameCharsLimit = 48;

    explicit TrafficView(QWidget* parent = nullptr);

    void setRows(std::vector<TrafficRow> rows);
    const std::vector<TrafficRow>& rows() const { return rows_; }
    // As drawn: the header and each row's line, every cell fitted to its column.
    QString headerText() const;
    QString lineText(int row) const;
    QColor lineColour(int row) const;
    // Characters each column shows.
    const ColumnChars& columnChars() const { return chars_; }
    // The whole text of a cell cut short at pos; empty elsewhere.
    QString toolTipAt(const QPoint& pos) const;
    QHeaderView* header() const { return header_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line {
        QString meaning;  // what the line was made from, as it may change
        QString text;
        QGlyphRun glyphs;
    };
    void relayout();
    void columnsResized();
    void fitMeaning();
    int sectionWidthFor(int chars) const;
    Line line(const QString& meaning, const QString& text) const;
    int headerHeight() const;
    double rowStep() const;

    QHeaderView* header_;
    QStandardItemModel* headings_;
    std::vector<TrafficRow> rows_;
    std::unordered_map<std::uint64_t, Line> lines_;  // by frame sequence number, made once
    ColumnChars chars_ {};
    std::vector<int> columnX_;  // where each column's text begins
    int frameChars_ = 0;        // what the frame column was given, before the technician sized it
    bool technicianSized_ = false;
    bool sizing_ = false;       // columns being sized from here, not by the technician
    int laidOutWidth_ = -1;     // the width the columns were fitted to
    QRawFont raw_;
    double advance_ = 1;
};

} // namespace qndt
