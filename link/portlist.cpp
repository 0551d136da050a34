/*
 * Lists the system's serial ports and gives each one whose location or name matches a fixed port's
 * system name that port's number, 1..8.
 */
#include "portlist.h"

#include "platformlink.h"

namespace qndt {

std::vector<DetectedPort> DetectedPorts()
{
    std::vector<DetectedPort> ports = SystemSerialPorts();
    for (DetectedPort& p : ports) {
        for (int n = 1; n <= FixedPortCount; ++n) {
            const QString fixed = PlatformSerialLink::systemNameForNumber(n);
            // On Linux, port 1 is "/dev/ttyS0" and matches systemLocation. On Windows, "COM1"
            // matches portName. Ports with no match keep portNumber 0.
            if (fixed == p.systemLocation || fixed == p.portName)
                p.portNumber = n;
        }
    }
    return ports;
}

} // namespace qndt
