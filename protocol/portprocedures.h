#pragma once

#include "clock.h"
#include "seriallink.h"

#include <algorithm>

namespace qndt {

// The port procedures every window shares: channel switch, flush, close and
// the busy wait on the one stopwatch. The protocol module builds on these.
class PortProcedures {
public:
    PortProcedures(SerialLink& link, Clock& clock) : comQN(link), stopwatch(clock) {}
    virtual ~PortProcedures() = default;
    PortProcedures(const PortProcedures&) = delete;
    PortProcedures& operator=(const PortProcedures&) = delete;

    void ClosePort() { comQN.close(); }
    void SelectBlueChannel() { comQN.setDtr(false); }
    void SelectBrownChannel() { comQN.setDtr(true); }
    // Four reads in a row; in transaction mode that empties the receive buffer.
    void Flush()
    {
        for (int i = 0; i < 4; ++i)
            (void)ReadAway();
    }
    void BusyWait(int ms) { busyWait(stopwatch, ms); }
    // Hold until nothing has been asked or heard for quietMs, reading away
    // whatever comes meanwhile; give up after maxMs of a line that never
    // falls quiet. True when it fell quiet.
    bool AwaitQuiet(int quietMs, int maxMs)
    {
        const Clock& clock = stopwatch.clock();
        const std::int64_t endUs = clock.nowUs() + std::int64_t(maxMs) * 1000;
        std::int64_t lastUs = comQN.lastWriteUs();
        for (;;) {
            if (!ReadAway().isEmpty())
                lastUs = std::max(lastUs, comQN.lastReadArrivalUs());
            const std::int64_t quietUs = lastUs + std::int64_t(quietMs) * 1000;
            const std::int64_t nowUs = clock.nowUs();
            if (nowUs >= quietUs)
                return true;
            if (nowUs >= endUs)
                return false;
            comQN.waitForCharacters(1, std::min(quietUs, endUs));
        }
    }
    // The port went away under the open tool. A window that finds this stops
    // its polling and counts nothing more: the devices did not fail, the PC
    // lost its port. The main window tells the technician.
    bool PortLost() const { return comQN.lost(); }

    SerialLink& comQN;
    Stopwatch stopwatch;

protected:
    // A read whose characters are thrown away: the module still notes them
    // (the rest of a reply that came late).
    virtual QByteArray ReadAway() { return comQN.read(); }
};

} // namespace qndt
