#pragma once

#include "seriallink.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <thread>

namespace qndt {

class Clock;

// The real port on Windows, on the Win32 communications API. A reader thread
// of its own takes characters in as they arrive and stamps them on the clock
// (which must be safe to read from that thread, as a SteadyClock is); the
// window thread reads, writes, switches DTR and waits, and is told of
// arrivals and of a pulled adapter through queued calls.
class WinSerialLink final : public QObject, public SerialLink {
    Q_OBJECT
public:
    explicit WinSerialLink(Clock& clock, QObject* parent = nullptr);
    ~WinSerialLink() override;

    // "COM1".."COM8" numbering: port n is COMn.
    static QString systemNameForNumber(int portNumber);
    // "COM12" or "\\.\COM12".
    void setPortName(const QString& systemName) { name_ = systemName; }
    QString portName() const { return name_; }

    OpenFailure open() override;
    void close() override;
    bool isOpen() const override;
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    std::int64_t arrivalUs(int n) override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;

protected:
    Received readWaiting() override;

private:
    // On the reader thread.
    void readerLoop(void* port, void* stopEvent, unsigned session);
    void portGone(unsigned session);
    // On the window thread.
    void onArrived(unsigned session);
    void onGone(unsigned session);
    bool usable();
    void releasePort();

    Clock& clock_;
    QString name_;
    ReceiveQueue rx_;
    void* port_ = nullptr;          // the open HANDLE
    void* stopEvent_ = nullptr;     // set to end the reader
    void* arrivedEvent_ = nullptr;  // set by the reader whenever characters come or the port goes
    std::thread reader_;
    bool timerPeriodRaised_ = false;
    unsigned session_ = 0;  // counts opens, so late news of an earlier one is ignored
    std::atomic<bool> notifyWanted_ {false};  // receive threshold 1
    std::atomic<bool> notifyPosted_ {false};
};

} // namespace qndt
