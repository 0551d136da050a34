#pragma once

#include "seriallink.h"
#include "siminstallation.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qndt {
class Clock;
}

namespace qndt::sim {

// A serial link to a simulated installation. DTR picks the bus that is
// written to and heard; characters arrive after their wire time and carry
// that time, however late on the real clock the link gets round to them. On
// a virtual clock a wait jumps straight to the next character or the
// deadline.
class SimLink final : public QObject, public SerialLink {
    Q_OBJECT
public:
    SimLink(Clock& clock, SimInstallation& installation, QObject* parent = nullptr);

    OpenFailure open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    std::int64_t arrivalUs(int n) override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;

    // Let time pass on a virtual clock, raising receive notifications for
    // each character at its own moment.
    void runUntil(std::int64_t us);
    void runForMs(int ms);
    // On the real clock: while open in capture mode, deliver characters from
    // a timer as they arrive.
    void runInRealTime(bool on);

    void setAvailable(bool available) { available_ = available; }  // false: open fails
    // The port disappears at us on the clock, as when a USB adapter is pulled
    // out: an open link is lost from then on, and opening fails until
    // setAvailable(true) plugs it back in.
    void unplugAt(std::int64_t us);
    void unplug();
    BusChannel selectedBus() const { return dtr_ ? BusChannel::Brown : BusChannel::Blue; }

    // What the PC did, for tests: (time, DTR) and (time, frame written).
    // Kept only when asked for, so a long demonstration run does not grow.
    bool recordTraffic = false;
    std::vector<std::pair<std::int64_t, bool>> dtrLog;
    std::vector<std::pair<std::int64_t, QByteArray>> writeLog;

protected:
    Received readWaiting() override;

private:
    void pump();
    void sleepTowards(std::int64_t us);
    // Open in capture mode: the demonstration's panels talk only then.
    bool listening() const { return open_ && receiveThreshold_ >= 1; }
    void updateRealTimeTimer();

    Clock& clock_;
    SimInstallation& inst_;
    ReceiveQueue rx_;  // each character stamped with the time it left the wire
    bool open_ = false;
    bool available_ = true;
    std::int64_t unplugAtUs_ = std::numeric_limits<std::int64_t>::max();
    QTimer realTime_;
    bool realTimeWanted_ = false;
};

} // namespace qndt::sim
