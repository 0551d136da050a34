#pragma once

#include "platformlink.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace qndt {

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

// What the port list offers and what choosing an entry does.
class PortList {
public:
    virtual ~PortList() = default;
    virtual QStringList captions() = 0;
    // Called just before opening; the next open uses the entry at index.
    virtual void choose(int index) = 0;
};

// The port the tool really uses: "COM1".."COM8" first (index i is port
// number i + 1), then every other port the system reports, then any extra
// backends such as the simulated installation. Line state (DTR, port mode)
// belongs to the port object and follows it from backend to backend.
class PortRouter final : public SerialLink, public PortList {
public:
    explicit PortRouter(PlatformSerialLink& real);

    void addBackend(const QString& caption, SerialLink& link);

    QStringList captions() override;
    void choose(int index) override;
    // The list entry chosen last ("COM3", "Demo (simulated installation)"), for reports.
    QString chosenCaption() const { return chosen_; }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool lost() const override;
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    std::int64_t arrivalUs(int n) override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;

protected:
    Received readWaiting() override;

private:
    struct Extra {
        QString caption;
        SerialLink* link;
    };
    PlatformSerialLink& real_;
    QStringList detected_;           // system names after the eight fixed ports
    std::vector<Extra> extras_;
    SerialLink* current_;
    QStringList shown_;  // the list as last read
    QString chosen_;
};

} // namespace qndt
