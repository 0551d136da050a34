#include "qtseriallink.h"

#include "clock.h"
#include "tsanhandover.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <QCoreApplication>
#include <QEvent>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace qndt {

namespace {

const QEvent::Type RunJobEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type ArrivedEvent = QEvent::Type(QEvent::User + 2);
const QEvent::Type LostEvent = QEvent::Type(QEvent::User + 3);

// Lives on the reader thread and runs, there, what the link hands over.
// Plain events rather than queued functors: nothing of the caller's crosses
// over except under the link's own lock.
class ReaderAgent final : public QObject {
public:
    explicit ReaderAgent(std::function<void()> run) : run_(std::move(run)) {}
    bool event(QEvent* e) override
    {
        takeOver(this);
        if (e->type() != RunJobEvent)
            return QObject::event(e);
        run_();
        return true;
    }

private:
    std::function<void()> run_;
};

} // namespace

QtSerialLink::QtSerialLink(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), agent_(std::make_unique<ReaderAgent>([this] { runJob(); }))
{
    reader_.setObjectName(QStringLiteral("serial reader"));
    connect(&port_, &QSerialPort::readyRead, &port_, [this] { takeIn(); });
    connect(&port_, &QSerialPort::errorOccurred, &port_, [this](QSerialPort::SerialPortError e) { onError(e); });
    port_.moveToThread(&reader_);
    agent_->moveToThread(&reader_);
    reader_.start();
}

QtSerialLink::~QtSerialLink()
{
    close();
    QThread* home = thread();
    onReader([&] { port_.moveToThread(home); });
    reader_.quit();
    reader_.wait();
    takeOver(this);  // notices never delivered are deleted here
}

void QtSerialLink::onReader(const std::function<void()>& job)
{
    std::unique_lock<std::mutex> lock(jobMutex_);
    job_ = &job;
    postTo(agent_.get(), RunJobEvent);
    jobDone_.wait(lock, [this] { return job_ == nullptr; });
}

void QtSerialLink::runJob()
{
    const std::lock_guard<std::mutex> lock(jobMutex_);
    if (job_)
        (*job_)();
    job_ = nullptr;
    // Still under the lock: the waiter may destroy the link once it wakes.
    jobDone_.notify_all();
}

void QtSerialLink::postTo(QObject* receiver, int type)
{
    QEvent* e = new QEvent(QEvent::Type(type));
    handOver(receiver);
    QCoreApplication::postEvent(receiver, e);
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

OpenFailure QtSerialLink::open()
{
    if (portOpen_ && !lost())
        return {};
    clearLost();
    if (OpenFailure refused = refuseBeforeOpening(); !refused.ok())
        return refused;
    rx_.clear();
    OpenFailure opened;
    onReader([&] { opened = openPort(); });
    if (opened.ok())
        lineDtr_ = dtr_;
    portOpen_ = opened.ok();
    return opened;
}

OpenFailure QtSerialLink::openPort()
{
    if (port_.isOpen())
        return {};
#ifdef Q_OS_UNIX
    // Qt locks a port by its name, and its exclusive mode does not stop root:
    // under a second name (a link to it) the port would open twice and each
    // opener would get half its characters. A lock on the device itself holds
    // under every name and for every user. It is taken before Qt opens the
    // port, since Qt's open and close reset the line and its exclusive mode
    // under the program that holds it.
    const QByteArray device = QFile::encodeName(systemLocation(name_));
    lockFd_ = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        closePort();
        return OpenFailureFor(EBUSY, systemLocation(name_));
    }
    // Where it cannot be opened or locked, Qt's open says why or goes ahead.
#endif
    port_.setPortName(name_);
    // Large enough that a burst never blocks the driver; the reader drains it.
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite)) {
        OpenFailure why = whyOpenFailed();
        port_.clearError();
        closePort();
        return why;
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
    return {};
}

void QtSerialLink::closePort()
{
    if (port_.isOpen())
        port_.close();
#ifdef Q_OS_UNIX
    if (lockFd_ >= 0)
        ::close(lockFd_);
#endif
    lockFd_ = -1;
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
    onReader([this] {
        closePort();
        port_.clearError();
    });
    portOpen_ = false;
    rx_.clear();
    clearLost();
}

bool QtSerialLink::isOpen() const
{
    // A lost port stays open for the tool until the tool closes it.
    return portOpen_ || lost();
}

void QtSerialLink::setDtr(bool on)
{
    dtr_ = on;
    // Every transaction selects its bus; only a change needs the reader.
    if (!portOpen_ || lost() || on == lineDtr_)
        return;
    lineDtr_ = on;
    onReader([this, on] {
        if (port_.isOpen() && !port_.setDataTerminalReady(on))
            port_.clearError();
    });
}

void QtSerialLink::setReceiveThreshold(int n)
{
    SerialLink::setReceiveThreshold(n);
    notifyWanted_ = n >= 1;
}

void QtSerialLink::takeIn()
{
    // Stamped as the reader takes them: they came no later than this.
    const std::int64_t nowUs = clock_.nowUs();
    const QByteArray got = port_.readAll();
    if (got.isEmpty() || lost())
        return;
    rx_.push(got, nowUs);
    if (notifyWanted_ && !notifyPosted_.exchange(true))
        postTo(this, ArrivedEvent);
}

bool QtSerialLink::event(QEvent* e)
{
    takeOver(this);
    if (e->type() == ArrivedEvent) {
        notifyPosted_ = false;
        notifyWaiting();
        return true;
    }
    if (e->type() == LostEvent) {
        // Raised even when the tool has closed the port meanwhile: the
        // technician still has to hear of it.
        raiseLost();
        return true;
    }
    return QObject::event(e);
}

int QtSerialLink::waitingCount()
{
    if (!portOpen_ || lost())
        return 0;
    return rx_.size();
}

std::int64_t QtSerialLink::arrivalUs(int n)
{
    if (!portOpen_ || lost())
        return -1;
    return rx_.arrivalUs(n);
}

Received QtSerialLink::readWaiting()
{
    if (!portOpen_ || lost())
        return {};
    return rx_.take(readLength_ == 1 ? 1 : 0);
}

void QtSerialLink::write(const QByteArray& text)
{
    lastWriteUs_ = clock_.nowUs();
    if (!portOpen_ || lost())
        return;
    std::int64_t handedUs = lastWriteUs_;
    onReader([&] {
        if (!port_.isOpen())
            return;
        handedUs = clock_.nowUs();
        port_.write(text);
        // Qt queues writes until its event loop runs; push the frame out now.
        port_.flush();
        const std::int64_t giveUpUs = clock_.nowUs() + 100000;
        while (port_.bytesToWrite() > 0 && !lost() && clock_.nowUs() < giveUpUs)
            port_.waitForBytesWritten(10);
    });
    lastWriteUs_ = handedUs;
}

bool QtSerialLink::waitForCharacters(int n, std::int64_t deadlineUs)
{
    if (!portOpen_ || lost()) {
        clock_.sleepUntil(deadlineUs);
        return false;
    }
    return rx_.waitFor(n, deadlineUs, clock_) && !lost();
}

void QtSerialLink::onError(QSerialPort::SerialPortError error)
{
    if (!port_.isOpen() || lost())
        return;
    // A pulled adapter shows as an I/O error, or as a failed read or write on
    // a line that has hung up (a port that keeps reporting data and then
    // reads nothing).
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::PermissionError ||
                      ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && hungUp());
    if (!gone || !takeLoss())
        return;
    postTo(this, LostEvent);
    // Let go of the device once Qt has unwound: its notifier stops firing,
    // and an adapter plugged in again gets its old name back.
    QMetaObject::invokeMethod(
        &port_,
        [this] {
            if (lost() && port_.isOpen()) {
                closePort();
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
