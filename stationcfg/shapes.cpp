#include "shapes.h"

#include <QPainter>

#include <algorithm>

namespace qndt {

QNShape::QNShape(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QNShape::setFillColor(const QColor& c)
{
    if (c == fill_)
        return;
    fill_ = c;
    update();
}

void QNShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind_ != Kind::Rectangle);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill_.isValid() ? QBrush(fill_) : QBrush(Qt::NoBrush));
    // Half a pixel in, so the one-pixel border lies on the shape's own pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (kind_) {
    case Kind::Rectangle: p.drawRect(box); break;
    case Kind::RoundedRectangle: {
        const qreal r = std::min(box.width(), box.height()) / 4;
        p.drawRoundedRect(box, r, r);
        break;
    }
    case Kind::Circle: {
        // The largest circle the box holds, centred in it.
        const qreal d = std::min(box.width(), box.height());
        p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        break;
    }
    }
}

} // namespace qndt
