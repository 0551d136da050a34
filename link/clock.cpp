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
#ifdef _WIN32
    // Windows sleeps in whole milliseconds and MinGW's sleep rounds the time
    // down, so a short sleep could end before its deadline: round up, and
    // sleep again if need be.
    for (std::int64_t leftUs; (leftUs = deadlineUs - nowUs()) > 0;)
        std::this_thread::sleep_for(milliseconds((leftUs + 999) / 1000));
#else
    std::this_thread::sleep_until(steady_clock::time_point(microseconds(deadlineUs)));
#endif
}

void busyWait(Stopwatch& sw, int ms)
{
    sw.restart();
    while (sw.elapsedMs() < ms)
        sw.clock().sleepUntil(sw.startUs() + std::int64_t(ms) * 1000);
}

} // namespace qndt
