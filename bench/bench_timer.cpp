// How late the waits end that every reply window and pause rests on: the
// clock's sleep and, on Windows, the timed event wait the port backend does
// while no character comes, each at the system's default timer period and
// again with the 1 ms period the backend asks for while a port is open.
#include "clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
    auto sleep = [&](std::int64_t deadline) { clock.sleepUntil(deadline); };
#ifdef _WIN32
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // As the backend waits for a character that does not come.
    auto portWait = [&](std::int64_t deadline) {
        for (std::int64_t left; (left = deadline - clock.nowUs()) > 0;)
            WaitForSingleObject(never, DWORD((left + 999) / 1000));
    };
#endif
    for (int waitMs : {1, 2, 25}) {
        const int rounds = waitMs == 25 ? 40 : 200;
        const Lateness s = measure(clock, sleep, waitMs * 1000, rounds);
        std::printf("| %s | %d ms | %.2f ms (max %.2f) |", period, waitMs, s.meanMs, s.maxMs);
#ifdef _WIN32
        const Lateness w = measure(clock, portWait, waitMs * 1000, rounds);
        std::printf(" %.2f ms (max %.2f) |", w.meanMs, w.maxMs);
#endif
        std::printf("\n");
    }
    std::printf("| %s | 10 ms, repeated | %d ticks a second |\n", period, ticksPerSecond(clock));
#ifdef _WIN32
    CloseHandle(never);
#endif
}

} // namespace

int main()
{
#ifdef _WIN32
    std::printf("| timer period | wait | clock sleep ends late by | port wait ends late by |\n|---|---|---|---|\n");
    run("default");
    timeBeginPeriod(1);
    run("1 ms");
    timeEndPeriod(1);
#else
    std::printf("| timer period | wait | clock sleep ends late by |\n|---|---|---|\n");
    run("system");
#endif
    return 0;
}
