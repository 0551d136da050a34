#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>

namespace qndt {

// Why a port could not be opened, for the person who chose it: the device
// tried, the system's reason and, where it is known, what to do about it.
struct OpenFailure {
    enum class Cause { None, NoSuchDevice, NotSerialPort, Permission, Busy, Other };
    Cause cause = Cause::None;
    QString device;  // as the system names it ("/dev/ttyUSB0"); empty when there is none
    QString reason;  // "no such file", "is a directory", "not a serial port", "permission denied", "busy"
    QString advice;  // what to do: "add your user to the dialout group ..."
    bool ok() const { return cause == Cause::None; }
};
// Why opening device failed with the system's error number err, in words that
// do not change with the locale. group: the group that owns the device, when
// known, for the advice on permission.
OpenFailure OpenFailureFor(int err, const QString& device, const QString& group = {});
class Clock;

// Time a run of characters takes on the line: 10 bits each at 38400 baud.
constexpr std::int64_t LineTimeUs(std::int64_t chars) { return (chars * 10 * 1000000 + 38399) / 38400; }

// What a read hands out: the characters and the clock time the last of them
// arrived (-1 when there were none).
struct Received {
    QByteArray text;
    std::int64_t lastArrivalUs = -1;
};

// What the tool asks of its one serial port, and nothing more. Line settings
// are fixed: 38400 baud, 8 data bits, no parity, 1 stop bit, no handshake.
//
// Every received character carries the clock time it arrived, so a reply is
// judged by when it came, not by when a busy window thread got round to
// looking. How a backend meets that:
// - A reader of its own (a thread blocked on the port, never the window
//   thread) takes characters in as they arrive and pushes them into a
//   ReceiveQueue with the clock time it took them in. waitingCount(),
//   arrivalUs(), readWaiting() and waitForCharacters() are answered from the
//   queue; the wait blocks on it (ReceiveQueue::waitFor) without spinning.
// - write() sets lastWriteUs_ to the clock time just before the text goes to
//   the system: reply windows and reply times start there.
// - The reader never runs handlers itself: the receive notification and the
//   loss of the port are posted to the window thread, queued.
// A simulated backend on a virtual clock has no thread; it stamps each
// character with the time it left the wire.
class SerialLink {
public:
    static constexpr int BaudRate = 38400;
    // What the line keeps for the tool between reads.
    static constexpr int ReceiveBufferChars = 1024;

    virtual ~SerialLink() = default;

    // How opening went: ok() when the port is open, else why not.
    virtual OpenFailure open() = 0;
    virtual void close() = 0;        // harmless when already closed
    virtual bool isOpen() const = 0;

    // DTR off = device bus (Blue channel), on = panel bus (Brown channel).
    // Kept across close and reopen; allowed while closed.
    virtual void setDtr(bool on) = 0;
    bool dtr() const { return dtr_; }

    // 0 = a read returns everything waiting, 1 = at most one character.
    void setReadLength(int n) { readLength_ = n; }
    int readLength() const { return readLength_; }
    // 0 = no receive notification, 1 = one notification per character.
    virtual void setReceiveThreshold(int n) { receiveThreshold_ = n; }
    int receiveThreshold() const { return receiveThreshold_; }

    virtual int waitingCount() = 0;
    // Clock time the n-th waiting character (1 = the oldest) arrived; -1 when
    // fewer than n wait.
    virtual std::int64_t arrivalUs(int n) = 0;
    // Per read length; empty when nothing waits.
    QByteArray read()
    {
        ++reads_;
        Received r = readWaiting();
        lastReadArrivalUs_ = r.lastArrivalUs;
        return std::move(r.text);
    }
    // Clock time the last character of the latest read arrived; -1 when that
    // read returned nothing.
    std::int64_t lastReadArrivalUs() const { return lastReadArrivalUs_; }
    virtual void write(const QByteArray& text) = 0;
    // Clock time the latest write was handed to the port (or would have been,
    // on a closed or lost port).
    std::int64_t lastWriteUs() const { return lastWriteUs_; }

    // What a reply may take beyond its window on this port, for the way
    // between the line and this PC (a network's round trip); 0 for a port
    // on this PC.
    virtual std::int64_t replyAllowanceUs() const { return 0; }

    // Block until at least n characters wait or the clock reaches deadlineUs.
    // True when the count was reached. Never processes window events.
    virtual bool waitForCharacters(int n, std::int64_t deadlineUs) = 0;

    // Raised on the window thread once per received character while the
    // receive threshold is 1.
    void setReceiveHandler(std::function<void()> handler) { onReceive_ = std::move(handler); }

    // True from the moment the open port is found gone (a USB adapter pulled
    // out) until it is closed. Meanwhile reads return nothing, writes go
    // nowhere and waits run out their time, so a caller that does not look
    // sees silence, never a spin or a crash.
    virtual bool lost() const { return lost_; }
    // Why the port counts as lost when it is not gone: a port that cannot do
    // what was asked of it and says so instead. Empty for a port found gone.
    virtual QString lossReason() const { return {}; }
    // Raised once per loss, on the window thread.
    void setLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }

protected:
    virtual Received readWaiting() = 0;
    // Raise one receive notification per waiting character; stops early when
    // a handler leaves the character unread, so nothing loops forever.
    void notifyWaiting();
    // Backends call markLost() when they find the open port gone, and
    // clearLost() when it is closed. A reader thread calls takeLoss() instead
    // and, when it returns true, has raiseLost() run on the window thread.
    void markLost()
    {
        if (takeLoss())
            raiseLost();
    }
    bool takeLoss() { return !lost_.exchange(true); }
    void clearLost() { lost_ = false; }
    void raiseLost()
    {
        if (onLost_)
            onLost_();
    }
    bool dtr_ = false;
    int readLength_ = 0;
    int receiveThreshold_ = 0;
    std::int64_t lastWriteUs_ = 0;

private:
    std::function<void()> onReceive_;
    std::function<void()> onLost_;
    std::atomic<bool> lost_ {false};
    bool notifying_ = false;
    unsigned long long reads_ = 0;
    std::int64_t lastReadArrivalUs_ = -1;
};

// Characters taken in and not yet read, each with its arrival time. One
// reader thread may push while the link's own thread does the rest. Keeps
// the newest capacity characters, as a receive buffer of the line's size
// would when nobody reads between transactions.
class ReceiveQueue {
public:
    explicit ReceiveQueue(std::size_t capacity = SerialLink::ReceiveBufferChars) : capacity_(capacity) {}

    void push(const QByteArray& chars, std::int64_t atUs);
    void push(char c, std::int64_t atUs);
    int size() const;
    std::int64_t arrivalUs(int n) const;  // of the n-th (1 = oldest); -1 when fewer wait
    Received take(int max);               // up to max characters, all when max < 1
    void clear();
    // Block until at least n characters wait or clock reaches deadlineUs; true
    // when the count was reached. For a reader thread on a real clock: the
    // clock must not need this thread to move.
    bool waitFor(int n, std::int64_t deadlineUs, const Clock& clock);

private:
    struct Arrival {
        std::int64_t atUs;
        char ch;
    };
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> chars_;
    std::size_t capacity_;
    std::size_t awaited_ = std::numeric_limits<std::size_t>::max();  // by a waiter, if any
};

} // namespace qndt
