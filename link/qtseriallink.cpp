#include "qtseriallink.h"

#include "clock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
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

QString QtSerialLink::systemLocation(const QString& name)
{
#ifdef Q_OS_UNIX
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
        name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
#else
    return name;
#endif
}

// What is plainly no serial port, or not ours to use, is refused before
// anything opens it (opening a port can already move its modem lines).
OpenFailure QtSerialLink::refuseBeforeOpening() const
{
#ifdef Q_OS_UNIX
    const QString device = systemLocation(name_);
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return OpenFailureFor(errno, device);
    if (S_ISDIR(st.st_mode))
        return OpenFailureFor(EISDIR, device);
    if (!S_ISCHR(st.st_mode))
        return OpenFailureFor(ENOTTY, device);
    if (::access(path.constData(), R_OK | W_OK) != 0) {
        const group* g = ::getgrgid(st.st_gid);
        return OpenFailureFor(errno, device, g ? QString::fromLocal8Bit(g->gr_name) : QString());
    }
#endif
    return {};
}

// Qt's own words after a failed open do not say busy or permission plainly;
// a second look at the device does.
OpenFailure QtSerialLink::whyOpenFailed() const
{
    const QString device = systemLocation(name_);
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenFailureFor(errno, device);
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    if (!tty)
        return OpenFailureFor(ENOTTY, device);
    // A terminal that opens: Qt found the port locked by another program.
    if (port_.error() == QSerialPort::PermissionError)
        return OpenFailureFor(EBUSY, device);
#else
    // Windows refuses a port another program holds as access denied.
    if (port_.error() == QSerialPort::PermissionError)
        return OpenFailureFor(EBUSY, device);
    if (port_.error() == QSerialPort::DeviceNotFoundError)
        return OpenFailureFor(ENOENT, device);
#endif
    OpenFailure f = OpenFailureFor(EIO, device);
    f.reason = port_.errorString();
    return f;
}

bool QtSerialLink::open()
{
    if (port_.isOpen())
        return true;
    clearLost();
    setOpenFailure({});
    if (OpenFailure refused = refuseBeforeOpening(); refused.cause != OpenFailure::Cause::None) {
        setOpenFailure(refused);
        return false;
    }
    port_.setPortName(name_);
    // Large enough that a burst never blocks the driver; reads drain it.
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite)) {
        setOpenFailure(whyOpenFailed());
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
