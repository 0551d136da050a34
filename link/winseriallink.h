#pragma once

#include "seriallink.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace qndt {

class Clock;

// The real port on Windows, on the Win32 communications API. A reader thread
// of its own takes characters in as they arrive, stamps them on the clock and
// keeps the newest ReceiveBufferChars of them; the window thread reads, waits
// and is told of arrivals and of a pulled adapter.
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

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool lost() const override;
    void setDtr(bool on) override;
    void setReceiveThreshold(int n) override;
    int waitingCount() override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;

    // When the oldest waiting character arrived on the clock; -1 when none waits.
    std::int64_t oldestArrivalUs() const;

protected:
    QByteArray readWaiting() override;

private:
    struct Chunk {
        QByteArray text;
        std::int64_t arrivedUs;
    };
    // On the reader thread.
    void readerLoop(void* port, void* stopEvent, unsigned session);
    void takeIn(const char* data, int n, std::int64_t arrivedUs, unsigned session);
    void portGone(unsigned session);
    // On the window thread.
    void onArrived(unsigned session);
    void onGone(unsigned session);
    void noticeGone();
    void releasePort();
    bool usable() const { return port_ != nullptr && !lost(); }

    Clock& clock_;
    QString name_;
    void* port_ = nullptr;       // the open HANDLE
    void* stopEvent_ = nullptr;  // set to end the reader
    std::thread reader_;
    bool timerPeriodRaised_ = false;
    unsigned session_ = 0;  // counts opens, so late news of an old port is ignored

    void* arrivedEvent_ = nullptr;  // set by the reader whenever characters come
    mutable std::mutex mutex_;
    std::deque<Chunk> waiting_;  // guarded by mutex_
    int waitingChars_ = 0;       // guarded by mutex_
    std::atomic<bool> gone_ {false};
    std::atomic<bool> notifyWanted_ {false};
    std::atomic<bool> notifyPosted_ {false};
};

} // namespace qndt
