/*
 * Turns each port Qt reports into a DetectedPort by copying its names and descriptions. portNumber
 * stays 0 here, for DetectedPorts to fill in.
 */
#include "portlist.h"

#include <QSerialPortInfo>

namespace qndt {

std::vector<DetectedPort> SystemSerialPorts()
{
    std::vector<DetectedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        DetectedPort p;
        p.portName = info.portName();
        p.systemLocation = info.systemLocation();
        p.description = info.description();
        p.manufacturer = info.manufacturer();
        p.serialNumber = info.serialNumber();
        // Vendor and product ids keep their -1 default when Qt reports none.
        if (info.hasVendorIdentifier())
            p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            p.productId = info.productIdentifier();
        ports.push_back(p);
    }
    return ports;
}

} // namespace qndt
