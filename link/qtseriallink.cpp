#include "qtseriallink.h"

#include "clock.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace qndt {

QtSerialLink::QtSerialLink(Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
}

QtSerialLink::~QtSerialLink()
{
    close();
}

QString QtSerialLink::systemNameForNumber(int portNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

bool QtSerialLink::open()
{
    if (port_.isOpen())
        return true;
    clearLost();
    port_.setPortName(name_);
    // Large enough that a burst never blocks the driver; reads drain it.
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite)) {
        port_.clearError();
        return false;
    }
    port_.setBaudRate(BaudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    requestLowLatency();
    // A pseudo-terminal has no modem lines; the bus switch is then a no-op.
    if (!port_.setDataTerminalReady(dtr_))
        port_.clearError();
    port_.clear();
    return true;
}

void QtSerialLink::requestLowLatency()
{
#ifdef Q_OS_LINUX
    // USB adapters buffer for up to 16 ms by default, most of a 25 ms reply
    // window. Ports that do not know the request are fine as they are.
    const int fd = static_cast<int>(port_.handle());
    serial_struct ss {};
    if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(fd, TIOCSSERIAL, &ss);
    }
#endif
}

void QtSerialLink::close()
{
    if (port_.isOpen())
        port_.close();
    port_.clearError();
    clearLost();
}

bool QtSerialLink::isOpen() const
{
    // A lost port stays open for the tool until the tool closes it.
    return port_.isOpen() || lost();
}

void QtSerialLink::setDtr(bool on)
{
    dtr_ = on;
    if (port_.isOpen() && !lost() && !port_.setDataTerminalReady(on))
        port_.clearError();
}

void QtSerialLink::takeIn()
{
    // Qt only moves bytes from the driver into its buffer inside an event
    // loop or a wait; a zero wait collects what the system already holds.
    if (!port_.isOpen() || lost() || takingIn_)
        return;
    takingIn_ = true;
    port_.waitForReadyRead(0);
    takingIn_ = false;
}

int QtSerialLink::waitingCount()
{
    if (!port_.isOpen() || lost())
        return 0;
    takeIn();
    const qint64 n = port_.bytesAvailable();
    return n > 32767 ? 32767 : static_cast<int>(n);
}

QByteArray QtSerialLink::readWaiting()
{
    if (!port_.isOpen() || lost())
        return {};
    takeIn();
    return readLength_ == 1 ? port_.read(1) : port_.readAll();
}

void QtSerialLink::write(const QByteArray& text)
{
    if (!port_.isOpen() || lost())
        return;
    port_.write(text);
    // Qt queues writes until its event loop runs; push the frame out now.
    port_.flush();
    const std::int64_t giveUpUs = clock_.nowUs() + 100000;
    while (port_.bytesToWrite() > 0 && !lost() && clock_.nowUs() < giveUpUs)
        port_.waitForBytesWritten(10);
}

bool QtSerialLink::waitForCharacters(int n, std::int64_t deadlineUs)
{
    for (;;) {
        if (waitingCount() >= n)
            return true;
        const std::int64_t leftUs = deadlineUs - clock_.nowUs();
        if (leftUs <= 0)
            return false;
        if (!port_.isOpen() || lost()) {
            clock_.sleepUntil(deadlineUs);
            return false;
        }
        takingIn_ = true;
        port_.waitForReadyRead(static_cast<int>((leftUs + 999) / 1000));
        takingIn_ = false;
    }
}

void QtSerialLink::onReadyRead()
{
    if (takingIn_)
        return;
    notifyWaiting();
    // Nobody reads between transactions, and a talking bus never stops: keep
    // what a receive buffer of the line's size would, the newest characters.
    const qint64 excess = port_.bytesAvailable() - ReceiveBufferChars;
    if (excess > 0)
        (void)port_.read(excess);
}

void QtSerialLink::onError(QSerialPort::SerialPortError error)
{
    if (!port_.isOpen() || lost())
        return;
    // A pulled adapter shows as an I/O error in a wait, or as a failed read
    // or write on a line that has hung up (a port that keeps reporting data
    // and then reads nothing).
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::PermissionError ||
                      ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && hungUp());
    if (!gone)
        return;
    markLost();
    // Let go of the device once Qt has unwound: its notifier stops firing,
    // and an adapter plugged in again gets its old name back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (lost() && port_.isOpen()) {
                port_.close();
                port_.clearError();
            }
        },
        Qt::QueuedConnection);
}

bool QtSerialLink::hungUp()
{
#ifdef Q_OS_UNIX
    pollfd p {static_cast<int>(port_.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
#else
    return true;
#endif
}

} // namespace qndt
