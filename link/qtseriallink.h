#pragma once

#include "seriallink.h"

#include <QObject>
#include <QSerialPort>

namespace qndt {

class Clock;

// The real port, through Qt SerialPort.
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

    bool open() override;
    void close() override;
    bool isOpen() const override;
    void setDtr(bool on) override;
    int waitingCount() override;
    void write(const QByteArray& text) override;
    bool waitForCharacters(int n, std::int64_t deadlineUs) override;

protected:
    QByteArray readWaiting() override;

private:
    void takeIn();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void requestLowLatency();
    OpenFailure refuseBeforeOpening() const;
    OpenFailure whyOpenFailed() const;
    bool hungUp();

    Clock& clock_;
    QSerialPort port_;
    QString name_;
    bool takingIn_ = false;
};

} // namespace qndt
