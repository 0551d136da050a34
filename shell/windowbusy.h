#pragma once

#include "heldticks.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace qndt {

// A run that holds the window thread for seconds (discovery, Find PX). While
// it lives: the wait cursor over the window; no window's timer ticks; and at
// each probe, through stop(), the events that came meanwhile are taken, so a
// close request ends the run at its next probe while clicks and keys on the
// window are dropped rather than acted on after the run. When it ends, a
// window asked to close closes.
class WindowBusy final : public QObject {
public:
    explicit WindowBusy(QWidget* window);
    ~WindowBusy() override;
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

    // The run's stop hook: true once the window was asked to close.
    bool stop();
    bool closeRequested() const { return closeRequested_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool closeRequested_ = false;
    BoxOpen ticksHeld_;
};

} // namespace qndt
