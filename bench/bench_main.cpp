// Figures for bench/README.md: how fast the protocol and the simulated
// installation run, on the virtual clock and on the real one.
#include "clock.h"
#include "demo.h"
#include "modQNDT.h"
#include "simlink.h"

#include <chrono>
#include <cstdio>

using namespace qndt;

namespace {

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass over every local address, as discovery does.
int discover(modQNDT& mod)
{
    int found = 0;
    for (std::int16_t n = 1; n <= 64; ++n)
        found += mod.QNComPXSts(n, 255);
    for (std::int16_t n = 1; n <= 16; ++n)
        found += mod.QNComDim(n, 255, 255, 255, 255);
    for (std::int16_t n = 1; n <= 8; ++n)
        found += mod.QNComMtr(n, 0, 0, 0, 0);
    for (std::int16_t n = 1; n <= 16; ++n)
        found += mod.QNComRly(n, 0);
    return found;
}

// One scan cycle over the demonstration installation's local devices.
int cycle(modQNDT& mod)
{
    int failed = 0;
    for (std::int16_t n : {0x01, 0x02, 0x03, 0x05, 0x10, 0x20, 0x21, 0x40})
        failed += !mod.QNComPXSts(n, 255);
    for (std::int16_t n : {1, 2})
        failed += !mod.QNComDim(n, 255, 255, 255, 255);
    failed += !mod.QNComMtr(1, 0, 0, 0, 0);
    for (std::int16_t n : {1, 2})
        failed += !mod.QNComRly(n, 0);
    return failed;
}

// The module on a simulated installation, on either clock.
template <class C>
struct Rig {
    explicit Rig(bool demonstration)
    {
        if (demonstration)
            sim::buildDemonstration(inst);
        link.open();
    }
    C clock;
    sim::SimInstallation inst;
    sim::SimLink link {clock, inst};
    modQNDT mod {link, clock};
};

} // namespace

int main()
{
    {
        Rig<VirtualClock> rig(false);
        const int rounds = 200;
        const double s = secondsOf([&] {
            for (int i = 0; i < rounds; ++i)
                discover(rig.mod);
        });
        std::printf("empty bus, 104-address discovery, virtual clock: %.3f ms real time each "
                    "(%.1f s of bus time)\n",
                    1000 * s / rounds, rig.clock.nowUs() / 1e6 / rounds);
    }
    {
        Rig<VirtualClock> rig(true);
        const int cycles = 20000;
        int failed = 0;
        const double s = secondsOf([&] {
            for (int i = 0; i < cycles; ++i)
                failed += cycle(rig.mod);
        });
        std::printf("demonstration scan cycle (13 transactions), virtual clock: %.2f us real time per "
                    "transaction, %d failures\n",
                    1e6 * s / (cycles * 13.0), failed);
    }
    {
        Rig<SteadyClock> rig(true);
        const int cycles = 100;
        int failed = 0;
        std::clock_t cpu0 = std::clock();
        const double s = secondsOf([&] {
            for (int i = 0; i < cycles; ++i)
                failed += cycle(rig.mod);
        });
        const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        std::printf("demonstration scan cycle, real clock: %.2f ms per cycle, %d failures in %d polls, "
                    "CPU %.0f%% of one core\n",
                    1000 * s / cycles, failed, cycles * 13, 100 * cpu / s);
    }
    return 0;
}
