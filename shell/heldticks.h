#pragma once

// A message box or file dialog waits for the technician in an event loop of
// its own, inside the handler that opened it. No window's timer may tick in
// there: one handler at a time. A tick that falls due while a box is open
// waits until the box is closed and that handler has returned, then comes
// once.

#include <functional>

class QTimer;

namespace qndt {

// Open while it lives; the seams make one around every box and dialog they
// show.
class BoxOpen {
public:
    BoxOpen();
    ~BoxOpen();
    BoxOpen(const BoxOpen&) = delete;
    BoxOpen& operator=(const BoxOpen&) = delete;

    // Some box or dialog is open.
    static bool any();
};

// Each of timer's ticks runs tick, held as above. A tick that waited restarts
// the timer, so the next one comes a whole interval after it.
void connectTicks(QTimer* timer, std::function<void()> tick);

} // namespace qndt
