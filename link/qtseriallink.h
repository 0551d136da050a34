#pragma once

#include "seriallink.h"

#include <QObject>
#include <QSerialPort>
#include <QThread>

#include <memory>

namespace qndt {

class Clock;

// The real port, through Qt SerialPort. The port itself lives on a reader
// thread of the link's own, which takes characters in the moment the system
// has them and stamps them on the clock (which must be safe to read from
// that thread, as a SteadyClock is). The thread that made the link uses it as
// any other link; opening, writing and DTR are handed to the reader and
// waited for.
class QtSerialLink final : public QObject, public SerialLink {
    Q_OBJECT
public:
    explicit QtSerialLink(Clock& clock, QObject* parent = nullptr);
    ~QtSerialLink() override;

    // "COM1".."COM8" numbering: COMn on Windows, /dev/ttyS<n-1> elsewhere.
    static QString systemNameForNumber(int portNumber);
    void setPortName(const QString& systemName) { name_ = systemName; }
    QString portName() const { return name_; }
    // Where the system keeps a port of this name: "/dev/ttyUSB0" for "ttyUSB0".
    static QString systemLocation(const QString& name);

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
    // The reader's notices (characters arrived, port lost), on this thread.
    bool event(QEvent* e) override;

private:
    // Run job on the reader thread and wait until it has run.
    void onReader(const std::function<void()>& job);
    void runJob();
    // Post a plain event of type to receiver, from whichever thread.
    static void postTo(QObject* receiver, int type);
    // On the reader thread:
    OpenFailure openPort();
    // Closes the port and lets go of its lock.
    void closePort();
    void takeIn();
    void onError(QSerialPort::SerialPortError error);
    void requestLowLatency();
    OpenFailure refuseBeforeOpening() const;
    OpenFailure whyOpenFailed() const;
    bool hungUp();

    Clock& clock_;
    QString name_;
    ReceiveQueue rx_;
    std::atomic<bool> portOpen_ {false};
    std::atomic<bool> notifyWanted_ {false};  // receive threshold 1
    std::atomic<bool> notifyPosted_ {false};
    bool lineDtr_ = false;  // what the open port's line was last set to

    QThread reader_;
    QSerialPort port_;                // on reader_
    int lockFd_ = -1;                 // on reader_: holds the port's lock while it is open
    std::unique_ptr<QObject> agent_;  // on reader_: runs the jobs handed over
    std::mutex jobMutex_;
    std::condition_variable jobDone_;
    const std::function<void()>* job_ = nullptr;
};

} // namespace qndt
