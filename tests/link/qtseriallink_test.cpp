// The Qt SerialPort backend against a pseudo-terminal, with a small device
// on the other end in a thread of its own.
#include "clock.h"
#include "qtseriallink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qndt;

namespace {

class PtyDevice {
public:
    PtyDevice()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        path_ = QString::fromLocal8Bit(name);
        termios t {};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    ~PtyDevice()
    {
        stop();
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    bool ok() const { return master_ >= 0; }
    QString path() const { return path_; }

    // Answer each frame ending in "]" with reply after delayMs (or never, if
    // reply is empty). Records when the first and last byte of the frame came.
    void serve(QByteArray reply, int delayMs)
    {
        running_ = true;
        thread_ = std::thread([this, reply, delayMs] {
            QByteArray frame;
            while (running_) {
                pollfd p {master_, POLLIN, 0};
                if (::poll(&p, 1, 5) <= 0)
                    continue;
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0)
                    break;
                if (frame.isEmpty())
                    firstByteUs = clock.nowUs();
                ++reads;
                frame.append(buf, int(n));
                if (frame.endsWith(']')) {
                    lastByteUs = clock.nowUs();
                    received = frame;
                    frame.clear();
                    if (!reply.isEmpty()) {
                        clock.sleepUntil(clock.nowUs() + delayMs * 1000);
                        replySentUs = clock.nowUs();
                        (void)!::write(master_, reply.constData(), size_t(reply.size()));
                    }
                }
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    void hangUp()
    {
        stop();
        ::close(master_);
        master_ = -1;
    }
    // Put text on the line without waiting for anyone to read it; what does
    // not fit the pseudo-terminal's buffer now is dropped. Returns the count
    // written.
    int sendAsMuchAsFits(const QByteArray& text)
    {
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::write(master_, text.constData(), size_t(text.size()));
        ::fcntl(master_, F_SETFL, flags);
        return n > 0 ? int(n) : 0;
    }

    SteadyClock clock;
    std::atomic<std::int64_t> firstByteUs {0}, lastByteUs {0}, replySentUs {0};
    std::atomic<int> reads {0};
    QByteArray received;  // read after stop()

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread thread_;
    std::atomic<bool> running_ {false};
};

std::int64_t cpuUs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return std::int64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}
// Run the event loop for ms of real time, idle when nothing happens.
void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct PtyLink : ::testing::Test {
    PtyDevice dev;
    SteadyClock clock;
    QtSerialLink link {clock};

    void SetUp() override
    {
        ASSERT_TRUE(dev.ok());
        link.setPortName(dev.path());
        ASSERT_TRUE(link.open().ok());
    }
};

} // namespace

TEST(QtSerialLinkNames, FixedPortsMapToSystemNames)
{
    EXPECT_EQ(QtSerialLink::systemNameForNumber(1), "/dev/ttyS0");
    EXPECT_EQ(QtSerialLink::systemNameForNumber(8), "/dev/ttyS7");
}

TEST(QtSerialLinkNames, MissingPortFailsToOpenAndClosesHarmlessly)
{
    SteadyClock clock;
    QtSerialLink link(clock);
    link.setPortName("/dev/does-not-exist-qndt");
    EXPECT_FALSE(link.open().ok());
    link.close();
    link.close();
    EXPECT_EQ(link.waitingCount(), 0);
    EXPECT_TRUE(link.read().isEmpty());
}

// What cannot be opened says why, in the same words in every locale, and what
// is plainly no serial port is refused before it is opened at all.
TEST(QtSerialLinkOpen, APortThatCannotBeOpenedKeepsTheSystemsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("night.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PtyDevice held;
    ASSERT_TRUE(held.ok());
    SteadyClock clock;
    QtSerialLink holder(clock);
    holder.setPortName(held.path());
    ASSERT_TRUE(holder.open().ok());

    using Cause = OpenFailure::Cause;
    struct Case {
        QString name;
        Cause cause;
        const char* reason;
        const char* adviceStart;
    } cases[] = {
        {"/dev/does-not-exist-qndt", Cause::NoSuchDevice, "no such file", "check the port's name"},
        {"does-not-exist-qndt", Cause::NoSuchDevice, "no such file", "check the port's name"},
        {dir.path(), Cause::NotSerialPort, "is a directory", "choose a serial port"},
        {file, Cause::NotSerialPort, "not a serial port", "choose a serial port"},
        {"/dev/null", Cause::NotSerialPort, "not a serial port", "choose a serial port"},
        {held.path(), Cause::Busy, "busy", "another program is using it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QtSerialLink link(clock);
        link.setPortName(c.name);
        const OpenFailure why = link.open();
        EXPECT_FALSE(why.ok());
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(why.cause, c.cause);
        EXPECT_EQ(why.device, QtSerialLink::systemLocation(c.name));
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_TRUE(why.advice.startsWith(c.adviceStart)) << why.advice.toStdString();
    }
    // Nothing was written into the file while it was looked at.
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Once the port is free again it opens, and the reason is gone.
    holder.close();
    QtSerialLink link(clock);
    link.setPortName(held.path());
    const OpenFailure opened = link.open();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.cause, Cause::None);
}

// A port is opened by one program at a time, under whatever name and by
// whichever user (root included): under a second name (a link to it) it is
// busy too, and while it is open no other opener can lock it.
TEST(QtSerialLinkOpen, APortOpensOnceUnderEveryName)
{
    using Cause = OpenFailure::Cause;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    const QString alias = dir.filePath(QStringLiteral("ttyQNDT"));
    ASSERT_TRUE(QFile::link(device.path(), alias));
    const QByteArray path = QFile::encodeName(device.path());
    // Another program's hold on the device, opened before the tool opens it.
    const int other = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    SteadyClock clock;
    for (const auto& [first, second] : {std::pair {device.path(), alias}, {alias, device.path()}}) {
        SCOPED_TRACE(first.toStdString());
        QtSerialLink holder(clock);
        holder.setPortName(first);
        ASSERT_TRUE(holder.open().ok());
        QtSerialLink link(clock);
        link.setPortName(second);
        const OpenFailure why = link.open();
        EXPECT_EQ(why.cause, Cause::Busy);
        EXPECT_EQ(why.reason, "busy");
        EXPECT_EQ(why.device, second);
        EXPECT_FALSE(link.isOpen());
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_TRUE(holder.isOpen());
    }
    // The other program locks the port: the tool finds it busy until it lets go.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    QtSerialLink link(clock);
    link.setPortName(alias);
    EXPECT_EQ(link.open().cause, Cause::Busy);
    ::close(other);
    EXPECT_TRUE(link.open().ok());
}

TEST(QtSerialLinkOpen, ReasonsForTheSystemsErrorNumbers)
{
    using Cause = OpenFailure::Cause;
    struct Case {
        int err;
        const char* group;
        Cause cause;
        const char* reason;
        const char* advice;
    } cases[] = {
        {EACCES, "", Cause::Permission, "permission denied",
         "add your user to the dialout group (sudo usermod -aG dialout $USER), then log out and back in"},
        {EACCES, "uucp", Cause::Permission, "permission denied",
         "add your user to the uucp group (sudo usermod -aG uucp $USER), then log out and back in"},
        {EPERM, "root", Cause::Permission, "permission denied",
         "add your user to the dialout group (sudo usermod -aG dialout $USER), then log out and back in"},
        {EBUSY, "", Cause::Busy, "busy", "another program is using it; close that program and try again"},
        {ENXIO, "", Cause::NoSuchDevice, "no such device", "check the port's name, and that its adapter is plugged in"},
        {ENODEV, "", Cause::NoSuchDevice, "no such device", "check the port's name, and that its adapter is plugged in"},
        {EIO, "", Cause::Other, "input/output error", "check the port, and that no other program is using it"},
    };
    for (const Case& c : cases) {
        const OpenFailure f = OpenFailureFor(c.err, "/dev/ttyUSB0", QString::fromLatin1(c.group));
        EXPECT_EQ(f.cause, c.cause) << c.err;
        EXPECT_EQ(f.device, "/dev/ttyUSB0");
        EXPECT_EQ(f.reason, c.reason) << c.err;
        EXPECT_EQ(f.advice, c.advice) << c.err;
    }
}

TEST_F(PtyLink, FrameGoesOutWholeAndReplyEndsTheWaitPromptly)
{
    dev.serve("[003476]", 3);
    // This host sometimes stalls a thread for tens of milliseconds, so the
    // timing is judged on the best of several rounds; every round must still
    // deliver the right bytes.
    std::int64_t bestLagUs = 1 << 30, bestOutUs = 1 << 30, bestSpreadUs = 1 << 30;
    int inTime = 0;
    for (int round = 0; round < 8; ++round) {
        const std::int64_t start = clock.nowUs();
        link.write("[2017FF49]");
        if (!link.waitForCharacters(8, start + 25000)) {
            link.waitForCharacters(8, clock.nowUs() + 500000);
        } else {
            ++inTime;
            bestLagUs = std::min<std::int64_t>(bestLagUs, clock.nowUs() - dev.replySentUs);
        }
        bestOutUs = std::min<std::int64_t>(bestOutUs, dev.lastByteUs - start);
        bestSpreadUs = std::min<std::int64_t>(bestSpreadUs, dev.lastByteUs - dev.firstByteUs);
        EXPECT_EQ(link.read(), "[003476]") << round;
    }
    EXPECT_GE(inTime, 4);
    EXPECT_LT(bestOutUs, 2000);    // written at once...
    EXPECT_LT(bestSpreadUs, 1000); // ...and whole
    EXPECT_LT(bestLagUs, 1000);    // the wait ends as soon as the reply is there
    dev.stop();
    EXPECT_EQ(dev.received, "[2017FF49]");
}

TEST_F(PtyLink, SilentDeviceEndsTheWaitNoEarlierThanItsWindow)
{
    dev.serve(QByteArray(), 0);
    const std::int64_t start = clock.nowUs();
    link.write("[2017FF49]");
    EXPECT_FALSE(link.waitForCharacters(8, start + 25000));
    EXPECT_GE(clock.nowUs() - start, 25000);
    EXPECT_LT(clock.nowUs() - start, 200000);
    EXPECT_EQ(link.waitingCount(), 0);
}

// The reader takes characters in while the window thread is busy elsewhere:
// each keeps the time it came, in order, and none is lost.
TEST_F(PtyLink, ReaderStampsEveryCharacterInOrderWhileNobodyReads)
{
    constexpr int Bursts = 20, BurstChars = 50;
    static_assert(Bursts * BurstChars <= SerialLink::ReceiveBufferChars);
    QByteArray sent;
    std::vector<std::int64_t> sentUs;
    for (int b = 0; b < Bursts; ++b) {
        QByteArray burst;
        for (int i = 0; i < BurstChars; ++i)
            burst += char('!' + (b * BurstChars + i) % 90);
        sentUs.push_back(clock.nowUs());
        ASSERT_EQ(dev.sendAsMuchAsFits(burst), BurstChars);
        sent += burst;
        clock.sleepUntil(clock.nowUs() + 3000);
    }
    clock.sleepUntil(clock.nowUs() + 200000);
    const std::int64_t readFromUs = clock.nowUs();
    ASSERT_EQ(link.waitingCount(), Bursts * BurstChars);
    EXPECT_EQ(link.arrivalUs(Bursts * BurstChars + 1), -1);
    link.setReadLength(1);
    QByteArray got;
    std::int64_t before = 0;
    for (int i = 0; i < Bursts * BurstChars; ++i) {
        got += link.read();
        const std::int64_t at = link.lastReadArrivalUs();
        EXPECT_GE(at, before) << i;                        // in order
        EXPECT_GE(at, sentUs[std::size_t(i / BurstChars)]) << i;  // not before it was sent
        EXPECT_LT(at, readFromUs) << i;                    // when it came, not when it was read
        before = at;
    }
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(link.read().isEmpty());
    EXPECT_EQ(link.lastReadArrivalUs(), -1);
}

// The far end goes away while the reader waits on the port and the window
// thread waits for a reply: the reader finds the loss by itself, the wait
// runs out its time, and the notice reaches the window thread once its event
// loop runs.
TEST_F(PtyLink, PortLostWhileTheReaderWaitsIsFoundByTheReader)
{
    int losses = 0;
    link.setLostHandler([&] { ++losses; });
    const std::int64_t start = clock.nowUs();
    std::thread pull([&] {
        clock.sleepUntil(start + 50000);
        dev.hangUp();
    });
    link.write("[2017FF49]");
    EXPECT_FALSE(link.waitForCharacters(8, start + 300000));
    pull.join();
    EXPECT_GE(clock.nowUs() - start, 300000);
    for (int i = 0; i < 200 && !link.lost(); ++i)
        clock.sleepUntil(clock.nowUs() + 10000);
    EXPECT_TRUE(link.lost());
    EXPECT_TRUE(link.isOpen());  // until the tool closes it
    EXPECT_EQ(losses, 0);        // no handler runs on the reader thread
    for (int i = 0; i < 200 && losses == 0; ++i)
        processEventsFor(10);
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(link.waitingCount(), 0);
    link.close();
    EXPECT_FALSE(link.isOpen());
}

TEST_F(PtyLink, RefusedDtrLeavesThePortUsable)
{
    link.setDtr(true);  // a pseudo-terminal has no modem lines
    EXPECT_TRUE(link.dtr());
    link.setDtr(false);
    dev.serve("[0000DB]", 0);
    const std::int64_t start = clock.nowUs();
    link.write("[2017FF49]");
    ASSERT_TRUE(link.waitForCharacters(8, start + 500000));
    link.setReadLength(1);
    EXPECT_EQ(link.read(), "[");
    link.setReadLength(0);
    EXPECT_EQ(link.read(), "0000DB]");
}

TEST_F(PtyLink, PortThatDisappearsReportsNoData)
{
    dev.hangUp();
    link.write("[2017FF49]");
    const std::int64_t start = clock.nowUs();
    EXPECT_FALSE(link.waitForCharacters(8, start + 25000));
    EXPECT_EQ(link.waitingCount(), 0);
    EXPECT_TRUE(link.read().isEmpty());
    link.close();
    link.close();
    EXPECT_FALSE(link.isOpen());
}


// The far end closing is what the tool sees when a USB adapter is pulled out:
// in transaction mode (in the middle of a wait) and in capture mode the
// reader finds the loss, the link reports it once on the window thread, then
// stays quiet without spinning, and a close makes it an ordinary closed port
// again.
TEST_F(PtyLink, PortThatDisappearsIsReportedLostOnceAndCostsNothing)
{
    for (bool captureMode : {false, true}) {
        SCOPED_TRACE(captureMode ? "capture mode" : "transaction mode");
        PtyDevice far;
        ASSERT_TRUE(far.ok());
        QtSerialLink l(clock);
        l.setPortName(far.path());
        l.setReadLength(captureMode ? 1 : 0);
        l.setReceiveThreshold(captureMode ? 1 : 0);
        int losses = 0;
        l.setLostHandler([&] { ++losses; });
        l.setReceiveHandler([&] { (void)l.read(); });
        ASSERT_TRUE(l.open().ok());
        EXPECT_FALSE(l.lost());
        far.hangUp();
        if (!captureMode) {
            l.write("[2017FF49]");
            EXPECT_FALSE(l.waitForCharacters(8, clock.nowUs() + 25000));
        }
        for (int i = 0; i < 200 && losses == 0; ++i)
            processEventsFor(10);
        EXPECT_TRUE(l.lost());
        EXPECT_EQ(losses, 1);

        const std::int64_t cpuBefore = cpuUs();
        processEventsFor(300);
        l.write("[2017FF49]");
        EXPECT_FALSE(l.waitForCharacters(8, clock.nowUs() + 25000));
        EXPECT_LT(cpuUs() - cpuBefore, 150000);  // nothing spins on the dead port
        EXPECT_EQ(losses, 1);
        EXPECT_EQ(l.waitingCount(), 0);
        EXPECT_TRUE(l.read().isEmpty());

        l.close();
        EXPECT_FALSE(l.lost());
        EXPECT_FALSE(l.isOpen());
    }
}

// Between transactions nobody reads, yet another master or noise never stops:
// the link keeps a receive buffer's worth, the newest characters.
TEST_F(PtyLink, UnreadCharactersKeepOnlyTheNewestBufferFull)
{
    QByteArray sent;
    for (int round = 0; round < 40; ++round) {
        QByteArray chunk(1000, char('a' + round % 26));
        chunk[999] = '|';
        sent += chunk.left(dev.sendAsMuchAsFits(chunk));
        processEventsFor(5);
    }
    processEventsFor(50);
    ASSERT_GT(sent.size(), 8 * SerialLink::ReceiveBufferChars);
    EXPECT_EQ(link.waitingCount(), SerialLink::ReceiveBufferChars);
    EXPECT_EQ(link.read(), sent.right(SerialLink::ReceiveBufferChars));
}

TEST_F(PtyLink, CaptureModeRaisesAnEventPerCharacter)
{
    link.setReadLength(1);
    link.setReceiveThreshold(1);
    QByteArray heard;
    int events = 0;
    link.setReceiveHandler([&] {
        ++events;
        heard += link.read();
    });
    dev.serve("[00]", 0);
    link.write("[2017FF49]");  // the device answers this with "[00]"
    const std::int64_t giveUp = clock.nowUs() + 2000000;
    while (heard.size() < 4 && clock.nowUs() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(heard, "[00]");
    EXPECT_EQ(events, 4);
}
