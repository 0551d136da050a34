// The built qndt-cli itself: what a script sees of it.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <atomic>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

struct Ran {
    int status = -1;
    QString out, err;
};

Ran run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QNDT_CLI_EXE), args);
    Ran r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(CliExecutable, PortsEndWithTheSimulatedInstallation)
{
    const Ran r = run({"ports"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.front().startsWith("PORT "));
    EXPECT_TRUE(lines.back().startsWith("sim ")) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(CliExecutable, BadUsageIsStatusTwoWithOneLineOnStandardError)
{
    const Ran r = run({"scan", "--port", "sim", "--cycles", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, "qndt-cli: scan needs one of --local and --network; see 'qndt-cli scan --help'\n");
}

TEST(CliExecutable, MonitorOfTheSimulatedInstallationInRealTime)
{
    const Ran r = run({"monitor", "--port", "sim", "--count", "5"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << r.out.toStdString();
    const QRegularExpression frame(R"(^\d\d:\d\d:\d\d\.\d\d\d  \[[0-9A-F]+\]$)");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(frame.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(lines[5], "--- 5 frames heard on the Blue Channel (Pallix Devices) ---");
    EXPECT_TRUE(QRegularExpression(R"(^\d+ polls sent, \d+ answered, \d+ failed, [0-9.]+% loss)")
                    .match(lines[6]).hasMatch())
        << lines[6].toStdString();
    EXPECT_TRUE(r.err.isEmpty());
}

#ifndef _WIN32
// (Windows: the backend's own test drives a COM port that Wine maps to a
// pseudo-terminal.)
TEST(CliExecutable, MonitorOfARealPortOnAPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t {};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    // Another master on the line: a station poll and its reply every 50 ms.
    std::atomic<bool> talking {true};
    std::thread bus([&] {
        const QByteArray traffic = "[2017FF49][12349E]";
        while (talking) {
            (void)!::write(master, traffic.constData(), size_t(traffic.size()));
            ::usleep(50000);
        }
    });
    const Ran r = run({"monitor", "--port", QString::fromLocal8Bit(name), "--decode", "--count", "3", "--csv"});
    talking = false;
    bus.join();
    ::close(master);
    ::close(slave);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], "Time (UTC),Gap (ms),Bus,Frame,Meaning,Check");
    // Whatever came first, a whole poll and its reply follow.
    EXPECT_TRUE(r.out.contains(",Blue,[2017FF49],\"Station 01 status, pilots FF\",ok\r\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(",Blue,[12349E],\"Station 01 reply, inputs 34, level 12\",ok\r\n")) << r.out.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^[12] polls sent, [12] answered, 0 failed, 0\.00% loss)").match(r.err).hasMatch())
        << r.err.toStdString();
}
#endif
