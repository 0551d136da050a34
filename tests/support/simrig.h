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
    // Frames the PC wrote, in order; from: how many to skip.
    std::vector<QByteArray> written(std::size_t from = 0) const
    {
        std::vector<QByteArray> out;
        for (std::size_t i = from; i < link.writeLog.size(); ++i)
            out.push_back(link.writeLog[i].second);
        return out;
    }
};

} // namespace qndt::test
