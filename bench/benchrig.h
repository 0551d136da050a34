#pragma once

#include "demo.h"
#include "modQNDT.h"
#include "siminstallation.h"
#include "simlink.h"

namespace qndt::bench {

// The local devices of the demonstration installation that one scan cycle
// polls: eight stations, two dimmers, a motor controller, two relay devices.
constexpr int DemonstrationCyclePolls = 13;

// One scan cycle over the demonstration installation's local devices; the
// number of polls that failed.
inline int cycle(modQNDT& mod)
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

} // namespace qndt::bench
