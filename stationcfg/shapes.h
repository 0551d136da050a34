#pragma once

#include <QColor>
#include <QWidget>

namespace qndt {

// A shape drawn on a window: rectangle, rounded rectangle or circle, filled
// or outline only, with a thin black border. Shapes take no mouse input of
// their own: a click on one reaches the window beneath, which decides by
// position what was hit.
class QNShape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Rectangle, RoundedRectangle, Circle };

    QNShape(Kind kind, QWidget* parent);

    Kind kind() const { return kind_; }
    // An invalid colour draws the outline only.
    void setFillColor(const QColor& c);
    QColor fillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor fill_;
};

} // namespace qndt
