#include "controls.h"

#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace qndt {

QRect Place::rect() const
{
    if (pixels)
        return {left, top, width, height};
    return {twips(left), twips(top), twips(width), twips(height)};
}

void PlaceControl(QWidget* w, Place p)
{
    w->setGeometry(p.rect());
}

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, Place p)
{
    return Named(new QGroupBox(caption, parent), name, p);
}

QNLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, const QColor& back, Place p)
{
    auto* lbl = new QNLabel(caption, parent);
    lbl->setBackColor(back);
    lbl->setAlignment(Qt::AlignCenter);
    return Named(lbl, name, p);
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, Place p)
{
    return Named(new WrapButton(caption, parent), name, p);
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& caption, Place p)
{
    auto* c = new QCheckBox(caption, parent);
    c->setChecked(true);
    return Named(c, name, p);
}

QComboBox* MakeList(QWidget* parent, const QString& name, Place p)
{
    return Named(new QComboBox(parent), name, p);
}

namespace {
// Such a bar drives a device on a live bus: the wheel moves it only once the
// technician has clicked it or tabbed to it, never in passing.
class FocusedWheelScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QScrollBar::wheelEvent(event);
    }
};
} // namespace

QScrollBar* MakeScrollBar(QWidget* parent, const QString& name, Place p)
{
    auto* s = new FocusedWheelScrollBar(Qt::Vertical, parent);
    s->setFocusPolicy(Qt::StrongFocus);  // a turn of the wheel does not take the focus
    s->setRange(0, 255);
    s->setSingleStep(1);
    s->setPageStep(16);
    s->setValue(0);
    return Named(s, name, p);
}

} // namespace qndt
