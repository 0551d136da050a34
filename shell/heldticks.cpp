#include "heldticks.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace qndt {

namespace {
// The window thread's boxes: how many are open, and the ticks waiting for
// the last of them to close.
struct OpenBoxes {
    int open = 0;
    std::vector<std::pair<QPointer<QTimer>, std::function<void()>>> waiting;
};

OpenBoxes& openBoxes()
{
    static OpenBoxes boxes;
    return boxes;
}

void whenAllClosed(QTimer* timer, std::function<void()> then)
{
    openBoxes().waiting.emplace_back(timer, std::move(then));
}
} // namespace

BoxOpen::BoxOpen()
{
    ++openBoxes().open;
}

BoxOpen::~BoxOpen()
{
    OpenBoxes& boxes = openBoxes();
    if (--boxes.open > 0)
        return;
    // Queued, so they run once the handler that opened the box has returned.
    auto waiting = std::move(boxes.waiting);
    boxes.waiting.clear();
    for (auto& [timer, then] : waiting)
        if (timer)
            QTimer::singleShot(0, timer, std::move(then));
}

bool BoxOpen::any()
{
    return openBoxes().open > 0;
}

void connectTicks(QTimer* timer, std::function<void()> tick)
{
    struct Held {
        std::function<void()> tick;
        bool waiting = false;
    };
    auto held = std::make_shared<Held>(Held {std::move(tick)});
    // Runs the waiting tick, unless a box has opened again in the meantime.
    auto release = std::make_shared<std::function<void()>>();
    *release = [timer, held, weak = std::weak_ptr<std::function<void()>>(release)] {
        if (BoxOpen::any()) {
            if (auto again = weak.lock())
                whenAllClosed(timer, *again);
            return;
        }
        held->waiting = false;
        if (!timer->isActive())
            return;  // stopped meanwhile: the tick is dropped
        timer->start();
        held->tick();
    };
    QObject::connect(timer, &QTimer::timeout, timer, [timer, held, release] {
        if (held->waiting)
            return;  // ticks do not pile up
        if (!BoxOpen::any()) {
            held->tick();
            return;
        }
        held->waiting = true;
        whenAllClosed(timer, *release);
    });
}

} // namespace qndt
