// How late the waits end that every reply window and pause rests on: the
// clock's sleep and the timed condition wait the Windows port backend uses
// while no character comes. On Windows each is measured at the system's
// default timer period and again with the 1 ms period the backend asks for
// while a port is open.
#include "clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

using namespace qndt;

namespace {

struct Lateness {
    double meanMs;
    double maxMs;
};

// Each wait asks for waitUs; how much later than that it ends.
Lateness measure(SteadyClock& clock, const std::function<void(std::int64_t)>& waitUntil, int waitUs, int rounds)
{
    std::vector<std::int64_t> late;
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t deadline = clock.nowUs() + waitUs;
        waitUntil(deadline);
        late.push_back(std::max<std::int64_t>(0, clock.nowUs() - deadline));
    }
    std::int64_t sum = 0;
    for (std::int64_t l : late)
        sum += l;
    return {double(sum) / double(late.size()) / 1000.0, double(*std::max_element(late.begin(), late.end())) / 1000.0};
}

// Ticks a periodic 10 ms wait on the clock manages in one second.
int ticksPerSecond(SteadyClock& clock)
{
    const std::int64_t end = clock.nowUs() + 1000000;
    int ticks = 0;
    std::int64_t next = clock.nowUs();
    while (clock.nowUs() < end) {
        next += 10000;
        clock.sleepUntil(std::max(next, clock.nowUs() + 10000));
        next = clock.nowUs();
        ++ticks;
    }
    return ticks;
}

void run(const char* period)
{
    SteadyClock clock;
    std::mutex m;
    std::condition_variable cv;
    auto sleep = [&](std::int64_t deadline) { clock.sleepUntil(deadline); };
    auto condition = [&](std::int64_t deadline) {
        std::unique_lock<std::mutex> lock(m);
        while (clock.nowUs() < deadline)
            cv.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(deadline - clock.nowUs(), 1000)));
    };
    for (int waitMs : {1, 2, 25}) {
        const Lateness s = measure(clock, sleep, waitMs * 1000, waitMs == 25 ? 40 : 200);
        const Lateness c = measure(clock, condition, waitMs * 1000, waitMs == 25 ? 40 : 200);
        std::printf("| %s | %d ms | %.2f ms (max %.2f) | %.2f ms (max %.2f) |\n", period, waitMs, s.meanMs, s.maxMs,
                    c.meanMs, c.maxMs);
    }
    std::printf("| %s | 10 ms, repeated | %d ticks a second | |\n", period, ticksPerSecond(clock));
}

} // namespace

int main()
{
    std::printf("| timer period | wait | clock sleep ends late by | condition wait ends late by |\n|---|---|---|---|\n");
#ifdef _WIN32
    run("default");
    timeBeginPeriod(1);
    run("1 ms");
    timeEndPeriod(1);
#else
    run("system");
#endif
    return 0;
}
