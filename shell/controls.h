#pragma once

// The one family of control builders every window uses: each names its
// control (its objectName, as tests and screenshots find it), gives it its
// caption and colour, and puts it in its place.

#include <QRect>
#include <QString>

class QCheckBox;
class QColor;
class QComboBox;
class QGroupBox;
class QPushButton;
class QScrollBar;
class QWidget;

namespace qndt {

class QNLabel;

// Where a control goes in its parent: in twips, as most windows are drawn
// ({left, top, width, height}), or in pixels (Pixels()), as the station
// windows are.
struct Place {
    int left, top, width, height;
    bool pixels = false;

    // In pixels of the parent.
    QRect rect() const;
};
constexpr Place Pixels(int left, int top, int width, int height) { return {left, top, width, height, true}; }

// Moves a control to its place.
void PlaceControl(QWidget* w, Place p);

// A control made elsewhere, named; placed too if given a place.
template <class W>
W* Named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}
template <class W>
W* Named(W* w, const QString& name, Place p)
{
    PlaceControl(Named(w, name), p);
    return w;
}

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, Place p);
// Centred caption on a background of its own.
QNLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, const QColor& back, Place p);
// A button whose caption wraps when it is too long for one line.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, Place p);
// Ticked.
QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& caption, Place p);
QComboBox* MakeList(QWidget* parent, const QString& name, Place p);
// Vertical, 0 (top) to 255; the wheel moves it only while it has the focus.
QScrollBar* MakeScrollBar(QWidget* parent, const QString& name, Place p);

} // namespace qndt
