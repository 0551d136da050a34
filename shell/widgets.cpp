/*
 * Gathers small window helpers: the application font, centring that is done again once the frame
 * is known, tooltips worked out when asked for, an action run after a window's first painting, and
 * a filter that eats Escape, Enter and double-clicks. Most are QObject event filters parented to
 * the widget they watch, so each lives and dies with it. QNLabel paints single-line plain captions
 * from a cache of prepared static text. WrapButton shrinks its font until a wrapped caption fits,
 * and NameList shows only the part of the current entry before " (" when closed.
 */
#include "widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolTip>
#include <QStylePainter>
#include <QWidget>

namespace qndt {

void useToolFont()
{
    // Keeps the application font's family and sets its size to 11 pixels.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
}

QPoint centredTopLeft(const QRect& screen, const QSize& frameSize)
{
    // Example: a 1920x1080 screen at 0,0 and an 800x600 frame give 560,240; a frame larger than
    // the screen gives a negative offset.
    return {screen.left() + (screen.width() - frameSize.width()) / 2,
            screen.top() + (screen.height() - frameSize.height()) / 2};
}

namespace {
void placeCentred(QWidget* w)
{
    // Falls back to the primary screen for a widget not yet on one; with no screen at all, the
    // widget is not moved.
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (screen)
        w->move(centredTopLeft(screen->geometry(), w->frameGeometry().size()));
}

// Before a window is shown its frame is unknown and counts as nothing; once
// the window system has framed it, the window is centred again, frame and all.
class Recentre final : public QObject {
public:
    explicit Recentre(QWidget* w) : QObject(w), w_(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == w_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)) {
            const QSize frame = w_->frameGeometry().size();
            // Only a change in frame size centres it again, so a window the technician has moved
            // stays put when it is merely activated again.
            if (frame != placedFrame_) {
                placedFrame_ = frame;
                // Queued, so the move happens after this event, once the window system has settled
                // the frame.
                QTimer::singleShot(0, w_, [w = w_] { placeCentred(w); });
            }
        }
        return false;
    }

private:
    QWidget* w_;
    QSize placedFrame_;
};
} // namespace

void centreOnScreen(QWidget* w)
{
    placeCentred(w);
    static const char* Watched = "qndtRecentred";
    // The property allows only one Recentre per widget, however often it is centred.
    if (!w->property(Watched).toBool()) {
        w->setProperty(Watched, true);
        new Recentre(w);
    }
}

namespace {
class LiveToolTip final : public QObject {
public:
    LiveToolTip(QWidget* w, std::function<QString()> text) : QObject(w), text_(std::move(text))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The text is computed each time a tooltip is asked for, so it shows the current value;
        // returning true keeps the widget's own tooltip from showing as well.
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), text_(), static_cast<QWidget*>(watched));
        return true;
    }

private:
    std::function<QString()> text_;
};
} // namespace

namespace {
// Shown is not yet drawn: the window system exposes a new window a little
// later, and only then is it painted. Whatever runs before that and holds the
// window (discovery does) would leave it blank until it ends.
class FirstDrawn final : public QObject {
public:
    FirstDrawn(QWidget* w, std::function<void()> action) : QObject(w), w_(w), action_(std::move(action))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native window handle exists only once the widget is shown, so its Expose events can
        // be watched only from then on; with no handle, the action never runs.
        if (watched == w_ && event->type() == QEvent::Show && !window_) {
            window_ = w_->windowHandle();
            if (window_)
                window_->installEventFilter(this);
        } else if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            // The expose is seen here before the window paints itself for
            // it; the action is queued behind that painting.
            window_->removeEventFilter(this);
            // Both filters come off, so the action runs once only.
            w_->removeEventFilter(this);
            QTimer::singleShot(0, w_, std::move(action_));
        }
        return false;
    }

private:
    QWidget* w_;
    QPointer<QWindow> window_;
    std::function<void()> action_;
};

// Keys no Part gives a meaning to, and the second press of a double-click.
class PlainInput final : public QObject {
public:
    explicit PlainInput(QWidget* w) : QObject(w), w_(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Buttons are taken on every show, so ones added after the first show are caught as
            // well.
            if (watched == w_)
                takeButtons();
            return false;
        case QEvent::KeyPress:
            if (watched == w_) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // Eaten only when the window itself gets the key, so a dialog neither closes on
                // Escape nor accepts on Enter.
                if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                    event->accept();
                    return true;
                }
            }
            return false;
        // Eaten on the window and on every taken button alike, since the filter is installed on
        // both.
        case QEvent::MouseButtonDblClick:
            event->accept();
            return true;
        default: return false;
        }
    }

private:
    // Buttons are made with the window; each is taken once, when it is shown.
    void takeButtons()
    {
        for (QAbstractButton* b : w_->findChildren<QAbstractButton*>()) {
            if (auto* push = qobject_cast<QPushButton*>(b)) {
                // Cleared on every show, so no button becomes a default that Enter would press.
                push->setAutoDefault(false);
                push->setDefault(false);
            }
            // The property keeps a button from getting the filter twice.
            if (!b->property(Taken).toBool()) {
                b->setProperty(Taken, true);
                b->installEventFilter(this);
            }
        }
    }

    static constexpr const char* Taken = "qndtPlainInput";
    QWidget* w_;
};
} // namespace

void runWhenFirstDrawn(QWidget* w, std::function<void()> action)
{
    new FirstDrawn(w, std::move(action));
}

void plainInput(QWidget* w)
{
    new PlainInput(w);
}

void setLiveToolTip(QWidget* w, std::function<QString()> text)
{
    new LiveToolTip(w, std::move(text));
}

QString elementName(const char* array, int index)
{
    // Example: elementName("lblScanNote", 2) gives lblScanNote(2).
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

QNLabel::QNLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // Without auto-fill the Window colour is never painted behind the text; back_ starts as that
    // palette colour, so a first setBackColor with the same colour changes nothing.
    setAutoFillBackground(true);
    back_ = palette().color(QPalette::Window);
}

void QNLabel::setBackColor(const QColor& c)
{
    // An unchanged colour sets no palette, which spares a repaint.
    if (c == back_)
        return;
    back_ = c;
    applyColours();
}

void QNLabel::setForeColor(const QColor& c)
{
    if (c == fore_)
        return;
    fore_ = c;
    applyColours();
}

void QNLabel::applyColours()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, back_);
    p.setColor(QPalette::WindowText, fore_);
    setPalette(p);
}

void QNLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click is not a click of its own.
    event->accept();
}

void QNLabel::mousePressEvent(QMouseEvent* event)
{
    // Fires on the press, not the release; every press still goes on to QLabel.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

namespace {
// Error counts and addresses repeat the same few short captions on hundreds
// of labels: lay each one out once per font.
QStaticText preparedLine(const QString& caption, const QFont& font)
{
    // Captions of up to 8 characters are cached by text and font, and longer ones are prepared
    // fresh each time. At 4096 entries the whole cache is emptied rather than trimmed.
    constexpr int ShortCaption = 8;
    constexpr int CacheLimit = 4096;
    static QHash<QPair<QString, QFont>, QStaticText> cache;
    const auto key = qMakePair(caption, font);
    if (caption.size() <= ShortCaption) {
        const auto hit = cache.constFind(key);
        if (hit != cache.constEnd())
            return *hit;
    }
    QStaticText line(caption);
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), font);
    if (caption.size() <= ShortCaption) {
        if (cache.size() >= CacheLimit)
            cache.clear();
        cache.insert(key, line);
    }
    return line;
}
} // namespace

void QNLabel::paintEvent(QPaintEvent* event)
{
    const QString caption = text();
    // Wrapped, multi-line or rich captions are left to QLabel; only a single plain line is drawn
    // here.
    if (wordWrap() || caption.contains(QLatin1Char('\n')) || caption.contains(QLatin1Char('\r')) ||
        textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(caption))) {
        QLabel::paintEvent(event);
        return;
    }
    // The prepared line is fetched again only when the caption or the font has changed since the
    // last paint.
    if (caption != lineText_ || font() != lineFont_) {
        lineText_ = caption;
        lineFont_ = font();
        line_ = preparedLine(caption, lineFont_);
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QSizeF size = line_.size();
    // visualAlignment turns leading and trailing into left and right for the layout direction.
    // Example: in a 100-pixel area at 0, a 40-pixel line starts at x 30 when centred and at 60
    // when right-aligned.
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    if (a & Qt::AlignHCenter)
        x = area.left() + (area.width() - size.width()) / 2;
    else if (a & Qt::AlignRight)
        x = area.right() + 1 - size.width();
    qreal y = area.top();
    if (a & Qt::AlignVCenter)
        y = area.top() + (area.height() - size.height()) / 2;
    else if (a & Qt::AlignBottom)
        y = area.bottom() + 1 - size.height();
    // Clipped to the area, so an over-long line is cut off rather than drawn over the margins.
    p.setClipRect(area);
    p.drawStaticText(QPointF(x, y), line_);
}

// Tries pixel sizes from the font's own downward and keeps the first at which the wrapped caption
// fits inside the button less CaptionClearance on each side. Example: it overflows at 11 and fits
// at 10, so 10 is used. If nothing fits above 7, 7 is used without a check.
QFont WrapButton::captionFont() const
{
    constexpr int SmallestPx = 7;
    const QRect room = rect().adjusted(CaptionClearance, 1, -CaptionClearance, -1);
    QFont f = font();
    // A font sized in points reports no pixel size, so the size it actually matches is asked for
    // instead.
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    for (; px > SmallestPx; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text());
        if (room.contains(need))
            break;
    }
    f.setPixelSize(px);
    return f;
}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the button with no text; the caption is drawn over it afterwards, wrapped,
    // in the fitted font.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect area = rect().adjusted(CaptionClearance, 1, -CaptionClearance, -1);
    p.setFont(captionFont());
    p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption,
                   QPalette::ButtonText);
}

QString NameList::closedCaption(const QString& entry)
{
    // Example: "COM3 (USB)" shows as COM3; an entry without " (", or starting with it, is kept
    // whole.
    const qsizetype cut = entry.indexOf(QStringLiteral(" ("));
    return cut > 0 ? entry.left(cut) : entry;
}

void NameList::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the closed box is shortened; entries in the open list keep their full text.
    option.currentText = closedCaption(option.currentText);
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    p.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace qndt
