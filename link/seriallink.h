#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace qndt {

// Why a port could not be opened, for the person who chose it: the device
// tried, the system's reason and, where it is known, what to do about it.
struct OpenFailure {
    enum class Cause { None, NoSuchDevice, NotSerialPort, Permission, Busy, Other };
    Cause cause = Cause::None;
    QString device;  // as the system names it ("/dev/ttyUSB0"); empty when there is none
    QString reason;  // "no such file", "is a directory", "not a serial port", "permission denied", "busy"
    QString advice;  // what to do: "add your user to the dialout group ..."
};
// Why opening device failed with the system's error number err, in words that
// do not change with the locale. group: the group that owns the device, when
// known, for the advice on permission.
OpenFailure OpenFailureFor(int err, const QString& device, const QString& group = {});

// What the tool asks of its one serial port, and nothing more. Line settings
// are fixed: 38400 baud, 8 data bits, no parity, 1 stop bit, no handshake.
class SerialLink {
public:
    static constexpr int BaudRate = 38400;
    // What the line keeps for the tool between reads.
    static constexpr int ReceiveBufferChars = 1024;

    virtual ~SerialLink() = default;

    // False when the port cannot be opened; openFailure() then says why.
    virtual bool open() = 0;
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
    // Per read length; empty when nothing waits.
    QByteArray read() { ++reads_; return readWaiting(); }
    virtual void write(const QByteArray& text) = 0;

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
    // Raised once per loss, on the window thread.
    void setLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }

    // Why the last open() failed; Cause::None after one that worked.
    const OpenFailure& openFailure() const { return openFailure_; }

protected:
    virtual QByteArray readWaiting() = 0;
    // Raise one receive notification per waiting character; stops early when
    // a handler leaves the character unread, so nothing loops forever.
    void notifyWaiting();
    // Backends call markLost() when they find the open port gone, and
    // clearLost() when it is closed.
    void markLost();
    void clearLost() { lost_ = false; }
    // Backends keep the reason of each open() here (an empty one on success).
    void setOpenFailure(OpenFailure failure) { openFailure_ = std::move(failure); }
    void raiseLost()
    {
        if (onLost_)
            onLost_();
    }
    bool dtr_ = false;
    int readLength_ = 0;
    int receiveThreshold_ = 0;

private:
    std::function<void()> onReceive_;
    std::function<void()> onLost_;
    bool lost_ = false;
    OpenFailure openFailure_;
    bool notifying_ = false;
    unsigned long long reads_ = 0;
};

} // namespace qndt
