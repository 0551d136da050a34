#pragma once

#include "traffic.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QWidget>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qndt {

// The detailed monitor's table: a header and up to 50 rows, newest first,
// frames whose check fails in red. Each row is one line of a fixed-pitch font
// turned into glyphs once, without text layout, so a redraw ten times a
// second stays cheap however many frames are new.
class TrafficView final : public QWidget {
    Q_OBJECT
public:
    explicit TrafficView(QWidget* parent = nullptr);

    void setRows(std::vector<TrafficRow> rows);
    const std::vector<TrafficRow>& rows() const { return rows_; }
    // As drawn: the header and each row's line.
    QString headerText() const;
    QString lineText(int row) const;
    QColor lineColour(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line {
        QString meaning;  // what the line was made from, as it may change
        QString text;
        QGlyphRun glyphs;
    };
    int meaningChars() const;
    void relayout();
    Line line(const QString& meaning, const QString& text) const;

    std::vector<TrafficRow> rows_;
    std::unordered_map<std::uint64_t, Line> lines_;  // by frame sequence number, made once
    Line header_;
    QRawFont raw_;
    double advance_ = 1;
};

} // namespace qndt
