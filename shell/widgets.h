#pragma once

#include "controls.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStaticText>
#include <QString>

#include <functional>

class QWidget;

namespace qndt {

// The windows are drawn to a fixed grid; the tool's compact font keeps every
// caption inside it. Set once, before the first window.
void useToolFont();

// Window layouts are drawn in twips; the screen has 15 of them to a pixel.
constexpr int TwipsPerPixel = 15;
constexpr int twips(int t) { return (t + TwipsPerPixel / 2) / TwipsPerPixel; }

// Centre a top-level window, frame included, on its screen: at once, and
// again once the window system has framed it.
void centreOnScreen(QWidget* w);
// Top-left corner of a frame of frameSize centred in screen.
QPoint centredTopLeft(const QRect& screen, const QSize& frameSize);

// Runs action once, just after w first appears on screen and has been drawn
// there whole (a window's activation: what it does then can be watched, even
// when it holds the window for seconds).
void runWhenFirstDrawn(QWidget* w, std::function<void()> action);

// What a window takes from the keyboard and the mouse: no button answers
// Return (none is a default button) and Escape does not close the window; a
// focused button, box or option still answers Space. A double-click on a
// button, box or option, or on the bare window, acts once: its second press
// is not a press of its own.
void plainInput(QWidget* w);

// A tooltip worked out when it is asked for, so figures that change every
// scan cycle cost nothing until someone hovers.
void setLiveToolTip(QWidget* w, std::function<QString()> text);

// "lblPXNode(5)": array elements are found by the name they are drawn with.
QString elementName(const char* array, int index);

namespace colours {
inline const QColor Grey {128, 128, 128};
inline const QColor Cyan {0, 255, 255};
inline const QColor White {255, 255, 255};
inline const QColor Black {0, 0, 0};
inline const QColor Green {0, 255, 0};
inline const QColor Yellow {255, 255, 0};
inline const QColor Red {255, 0, 0};
inline const QColor LightGreen {128, 255, 128};
inline const QColor LightRed {255, 128, 128};
inline const QColor LightGrey {224, 224, 224};
inline const QColor LightCyan {128, 255, 255};
} // namespace colours

// A label whose background and text colours are set from code and which
// reports clicks, as the device lists need.
class QNLabel : public QLabel {
    Q_OBJECT
public:
    explicit QNLabel(const QString& caption = QString(), QWidget* parent = nullptr);

    void setBackColor(const QColor& c);
    QColor backColor() const { return back_; }
    void setForeColor(const QColor& c);
    QColor foreColor() const { return fore_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();
    QColor back_;
    QColor fore_ {colours::Black};
    // A scan cycle recaptions hundreds of labels; one line of plain text is
    // drawn from a cached layout instead of through the style each time.
    QStaticText line_;
    QString lineText_;
    QFont lineFont_;
};

// A command button whose caption wraps onto more lines when it is too long
// for the button, as the windows' narrow buttons need, and is drawn smaller
// when even that does not keep it clear of the button's edges.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Room the caption keeps from the button's left and right edges.
    static constexpr int CaptionClearance = 4;
    // The font the caption is drawn in: the button's own, or the largest
    // smaller one in which it fits.
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A drop-down list whose entries may be long ("ttyUSB0 (USB Serial)"): the
// closed list shows an entry's name, the part before " (", so that what
// fits says what it is; the open list shows entries whole.
class NameList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    static QString closedCaption(const QString& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qndt
