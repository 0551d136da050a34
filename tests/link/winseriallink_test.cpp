// The Win32 backend under Wine, on COM6: a pseudo-terminal that a small
// device on the Linux side answers (fakecomdevice.cpp, which runs this test).
// The tests run in this order; the pulled port comes last.
#include "clock.h"
#include "winseriallink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

constexpr char Port[] = "COM6";

struct ComPort : ::testing::Test {
    SteadyClock clock;
    WinSerialLink link {clock};

    void SetUp() override
    {
        link.setPortName(Port);
        ASSERT_TRUE(link.open().ok());
    }

    std::int64_t msFromNow(int ms) const { return clock.nowUs() + std::int64_t(ms) * 1000; }

    // Send a request and gather the reply up to its "]".
    QByteArray ask(const QByteArray& request, int timeoutMs = 1000)
    {
        link.write(request);
        const std::int64_t deadline = msFromNow(timeoutMs);
        QByteArray reply;
        while (!reply.endsWith(']') && link.waitForCharacters(1, deadline))
            reply += link.read();
        return reply;
    }

    // Let the window thread's queued notifications run until done() or time is up.
    template <class Done> void runEventsUntil(Done done, int timeoutMs = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.sleepUntil(msFromNow(1));
        }
    }
};

TEST_F(ComPort, OpensAt38400EightNoneOne)
{
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.lost());
    EXPECT_TRUE(link.open().ok());  // already open: nothing to say
    EXPECT_EQ(ask("[SETTINGS]"), "[38400 8N1]");
}

TEST_F(ComPort, AnswerIsStampedWhenItArrivesAndTheWaitEndsThen)
{
    link.write("[PING]");
    const std::int64_t sentUs = link.lastWriteUs();
    ASSERT_TRUE(link.waitForCharacters(6, msFromNow(1000)));
    const std::int64_t wokeUs = clock.nowUs();
    const std::int64_t firstUs = link.arrivalUs(1);
    const std::int64_t lastUs = link.arrivalUs(6);
    // The device answers 20 ms after the request; the wait ends once the
    // answer is in. (How soon after is the timer benchmark's business.)
    EXPECT_GE(firstUs - sentUs, 19000);
    EXPECT_LE(firstUs, lastUs);
    EXPECT_LE(lastUs, wokeUs);
    EXPECT_EQ(link.arrivalUs(7), -1);
    EXPECT_EQ(link.waitingCount(), 6);
    EXPECT_EQ(link.read(), "[PONG]");
    EXPECT_EQ(link.lastReadArrivalUs(), lastUs);
    EXPECT_EQ(link.waitingCount(), 0);
    EXPECT_EQ(link.arrivalUs(1), -1);
}

TEST_F(ComPort, SilenceRunsTheWaitToItsDeadline)
{
    const std::int64_t deadline = msFromNow(30);
    EXPECT_FALSE(link.waitForCharacters(1, deadline));
    EXPECT_GE(clock.nowUs(), deadline);
}

TEST_F(ComPort, CaptureModeRaisesOneNotificationPerCharacter)
{
    QByteArray heard;
    int notifications = 0;
    link.setReadLength(1);
    link.setReceiveThreshold(1);
    link.setReceiveHandler([&] {
        ++notifications;
        heard += link.read();
    });
    link.write("[DRIP]");
    runEventsUntil([&] { return heard.endsWith(']'); });
    EXPECT_EQ(heard, "[ABCDEF]");
    EXPECT_EQ(notifications, 8);

    // Threshold 0: nobody is told, the characters wait for a read.
    link.setReceiveThreshold(0);
    link.setReadLength(0);
    link.write("[PING]");
    ASSERT_TRUE(link.waitForCharacters(6, msFromNow(1000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, 8);
    EXPECT_EQ(link.read(), "[PONG]");
}

TEST_F(ComPort, DtrSwitchesWithoutDisturbingTheLineAndIsKeptAcrossReopen)
{
    // A pseudo-terminal has no modem lines to show DTR; what must hold is
    // that switching buses never costs a request or the port.
    link.setDtr(true);
    EXPECT_TRUE(link.dtr());
    EXPECT_EQ(ask("[PING]"), "[PONG]");
    link.close();
    ASSERT_TRUE(link.open().ok());
    EXPECT_TRUE(link.dtr());
    EXPECT_EQ(ask("[PING]"), "[PONG]");
    link.setDtr(false);
    EXPECT_FALSE(link.dtr());
    EXPECT_EQ(ask("[PING]"), "[PONG]");
    EXPECT_FALSE(link.lost());
}

TEST_F(ComPort, OpeningPurgesWhatCameWhileClosed)
{
    link.write("[LATER]");
    link.close();
    clock.sleepUntil(msFromNow(250));  // "[LATE]" now waits on the line
    ASSERT_TRUE(link.open().ok());
    EXPECT_FALSE(link.waitForCharacters(1, msFromNow(50)));
    EXPECT_EQ(link.waitingCount(), 0);
}

TEST_F(ComPort, KeepsTheNewestCharactersOfALongBurst)
{
    link.write("[BURST]");
    ASSERT_TRUE(link.waitForCharacters(SerialLink::ReceiveBufferChars, msFromNow(2000)));
    // 1500 characters take 390 ms at 38400 baud on a real line; let the rest come.
    clock.sleepUntil(msFromNow(500));
    EXPECT_EQ(link.waitingCount(), SerialLink::ReceiveBufferChars);
    QByteArray expected;
    for (int i = 1500 - SerialLink::ReceiveBufferChars; i < 1500; ++i)
        expected += char('a' + i % 26);
    EXPECT_EQ(link.read(), expected);
}

TEST(ComPortNames, FixedPortsAreComNAndAMissingPortFailsHarmlessly)
{
    EXPECT_EQ(WinSerialLink::systemNameForNumber(1), "COM1");
    EXPECT_EQ(WinSerialLink::systemNameForNumber(8), "COM8");
    SteadyClock clock;
    WinSerialLink link(clock);
    link.setPortName("COM42");
    const OpenFailure why = link.open();
    EXPECT_FALSE(why.ok());
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(why.cause, OpenFailure::Cause::NoSuchDevice);
    EXPECT_EQ(why.device, "COM42");
    EXPECT_EQ(link.waitingCount(), 0);
    EXPECT_TRUE(link.read().isEmpty());
    link.write("[PING]");
    const std::int64_t deadline = clock.nowUs() + 20000;
    EXPECT_FALSE(link.waitForCharacters(1, deadline));
    EXPECT_GE(clock.nowUs(), deadline);
    link.close();
    EXPECT_FALSE(link.lost());
}

// The port is opened without sharing: a second opener, under the same name
// or through the device path, is told it is busy, and the first goes on.
TEST_F(ComPort, ASecondOpenerIsToldThePortIsBusy)
{
    for (const QString& name : {QString::fromLatin1(Port), QStringLiteral("\\\\.\\") + Port}) {
        WinSerialLink second(clock);
        second.setPortName(name);
        const OpenFailure why = second.open();
        EXPECT_EQ(why.cause, OpenFailure::Cause::Busy) << name.toStdString();
        EXPECT_EQ(why.reason, "busy");
        EXPECT_FALSE(second.isOpen());
    }
    EXPECT_EQ(ask("[SETTINGS]"), "[38400 8N1]");
}

TEST_F(ComPort, APulledPortIsLostOnceThenSilentUntilClosedAndOpensAgain)
{
    int lostRaised = 0;
    link.setLostHandler([&] { ++lostRaised; });
    link.write("[PULL]");
    const std::int64_t deadline = msFromNow(1500);
    EXPECT_FALSE(link.waitForCharacters(1, deadline));
    EXPECT_GE(clock.nowUs(), deadline);
    EXPECT_TRUE(link.lost());
    EXPECT_TRUE(link.isOpen());  // open for the tool until it closes it
    EXPECT_EQ(link.waitingCount(), 0);
    EXPECT_TRUE(link.read().isEmpty());
    link.write("[PING]");
    runEventsUntil([] { return false; }, 200);
    EXPECT_EQ(lostRaised, 1);

    link.close();
    EXPECT_FALSE(link.lost());
    EXPECT_FALSE(link.isOpen());
    // The device's new line has taken the name: the port opens again.
    ASSERT_TRUE(link.open().ok());
    EXPECT_EQ(ask("[PING]"), "[PONG]");
    EXPECT_EQ(lostRaised, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
