#include "clock.h"

#include <chrono>
#include <thread>

namespace qndt {

std::int64_t SteadyClock::nowUs() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepUntil(std::int64_t deadlineUs)
{
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(microseconds(deadlineUs)));
}

void busyWait(Stopwatch& sw, int ms)
{
    sw.restart();
    while (sw.elapsedMs() < ms)
        sw.clock().sleepUntil(sw.startUs() + std::int64_t(ms) * 1000);
}

} // namespace qndt
