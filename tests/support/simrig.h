#pragma once

#include "clock.h"
#include "modQNDT.h"
#include "simlink.h"

#include <QByteArray>

#include <vector>

namespace qndt::test {

// A simulated installation on a virtual clock with the module wired to it,
// the port open in transaction mode.
struct SimRig {
    VirtualClock clock;
    sim::SimInstallation inst;
    sim::SimLink link {clock, inst};
    modQNDT mod {link, clock};

    SimRig()
    {
        link.recordTraffic = true;
        link.open();
    }

    std::int64_t nowMs() const { return clock.nowUs() / 1000; }
    // Frames the PC wrote, in order.
    std::vector<QByteArray> written() const
    {
        std::vector<QByteArray> out;
        for (const auto& w : link.writeLog)
            out.push_back(w.second);
        return out;
    }
};

} // namespace qndt::test
