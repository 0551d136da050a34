#pragma once

#include <QStringList>

#include <vector>

namespace qndt {

// "COM1".."COM8": the ports known by number, listed whether or not the
// system has them.
constexpr int FixedPortCount = 8;

// A serial port the system reports, with what it says about it.
struct DetectedPort {
    QString portName;        // "ttyUSB0", "COM3"
    QString systemLocation;  // what opens it: "/dev/ttyUSB0", "COM3"
    QString description;
    QString manufacturer;
    QString serialNumber;
    int vendorId = -1;       // USB ids, -1 when the system gives none
    int productId = -1;
    int portNumber = 0;      // 1..8 when it is one of the fixed ports, else 0
};
std::vector<DetectedPort> DetectedPorts();
// What the platform's backend finds, before the fixed ports are numbered.
std::vector<DetectedPort> SystemSerialPorts();

// What the port list offers and what choosing an entry does; PortRouter
// (portrouter.h) is the real one.
class PortList {
public:
    virtual ~PortList() = default;
    virtual QStringList captions() = 0;
    // Called just before opening; the next open uses the entry at index.
    virtual void choose(int index) = 0;
};

} // namespace qndt
