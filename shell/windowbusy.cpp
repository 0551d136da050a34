#include "windowbusy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace qndt {

WindowBusy::WindowBusy(QWidget* window) : window_(window)
{
    window->setCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
}

WindowBusy::~WindowBusy()
{
    // Whatever came since the last probe is taken while input is still
    // dropped: nothing made during the run is acted on after it.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    if (!window_)
        return;
    window_->unsetCursor();
    if (closeRequested_)
        window_->close();
}

bool WindowBusy::stop()
{
    QCoreApplication::processEvents();
    return closeRequested_;
}

bool WindowBusy::eventFilter(QObject* watched, QEvent* event)
{
    if (!window_)
        return false;
    // The window itself, any control on it, or its window-system window.
    const auto* widget = qobject_cast<QWidget*>(watched);
    const auto* handle = qobject_cast<QWindow*>(watched);
    const bool ours = (widget && widget->window() == window_) || (handle && handle == window_->windowHandle());
    if (!ours)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (widget == window_) {
            closeRequested_ = true;
            event->ignore();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return true;  // made while the window could not answer: dropped
    default: return false;
    }
}

} // namespace qndt
