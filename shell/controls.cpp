#include "controls.h"

#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollBar>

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

QScrollBar* MakeScrollBar(QWidget* parent, const QString& name, Place p)
{
    auto* s = new QScrollBar(Qt::Vertical, parent);
    s->setRange(0, 255);
    s->setSingleStep(1);
    s->setPageStep(16);
    s->setValue(0);
    return Named(s, name, p);
}

} // namespace qndt
