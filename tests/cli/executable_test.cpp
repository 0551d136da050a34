// The built qndt-cli itself: what a script sees of it.
#include "clirun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <atomic>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

using qndt::test::Ran;

Ran run(const QStringList& args, const QString& stdoutFile = {})
{
    return qndt::test::runCli(args, stdoutFile, 30000);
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

TEST(CliExecutable, VersionOfBothPrograms)
{
    const QRegularExpression version(R"(^qndt-cli 1\.21( \(commit [0-9a-f]{4,40}\))?\n$)");
    const Ran r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(version.match(r.out).hasMatch()) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
#ifndef _WIN32 // (a window program there, without a console)
    // The tool beside it says the same of itself, without opening a window.
    QProcess tool;
    tool.start(QFileInfo(QStringLiteral(QNDT_CLI_EXE)).dir().filePath(QStringLiteral("qndt")), {"--version"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0);
    const QString said = QString::fromUtf8(tool.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(said, QString(r.out).replace(QStringLiteral("qndt-cli "), QStringLiteral("qndt ")));
#endif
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
    EXPECT_TRUE(QRegularExpression(R"(^\d+ requests? heard, \d+ answered, \d+ failed, [0-9.]+% loss)")
                    .match(lines[6]).hasMatch())
        << lines[6].toStdString();
    EXPECT_TRUE(r.err.isEmpty());
}

#ifndef _WIN32
// From here on the tests lean on Linux: pseudo-terminals, /dev/full, pipes
// and device files. (Windows: the backend's own test drives a COM port that
// Wine maps to a pseudo-terminal.)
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
    EXPECT_TRUE(QRegularExpression(R"(^(1 request|2 requests) heard, [12] answered, 0 failed, 0\.00% loss)").match(r.err).hasMatch())
        << r.err.toStdString();
}

// A full disk: the first write fails, the command ends at once with one line
// saying why; monitor without --count would otherwise listen until Ctrl-C.
TEST(CliExecutable, AFullDiskEndsTheCommandWithItsReason)
{
    const QStringList cases[] = {
        {"monitor", "--port", "sim", "--count", "5", "--csv"},
        {"monitor", "--port", "sim"},
        {"ports", "--json"},
        {"idle", "--port", "sim"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QElapsedTimer took;
        took.start();
        const Ran r = run(args, "/dev/full");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "qndt-cli: cannot write standard output: no space left on device; what was written is "
                         "incomplete\n");
        EXPECT_LT(took.elapsed(), 10000);
    }
}

// "qndt-cli monitor --port sim" with standard output and error on the write
// ends of these pipes, which this process then closes.
pid_t startMonitor(int out[2], int err[2])
{
    const QByteArray exe = QNDT_CLI_EXE;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::execl(exe.constData(), exe.constData(), "monitor", "--port", "sim", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    return pid;
}

// Its wait status once it ended, killed if it has not within limitMs of took.
int endOf(pid_t pid, const QElapsedTimer& took, qint64 limitMs)
{
    int status = -1;
    while (::waitpid(pid, &status, WNOHANG) == 0 && took.elapsed() < limitMs)
        ::usleep(10000);
    if (took.elapsed() >= limitMs) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return status;
}

// A reader that goes away (| head): prompt and quiet, with the status a
// shell gives a program a closed pipe ended.
TEST(CliExecutable, AClosedPipeEndsTheCommandQuietly)
{
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    // The reader has gone before the first frame is written.
    ::close(out[0]);
    QElapsedTimer took;
    took.start();
    const pid_t pid = startMonitor(out, err);
    ASSERT_GE(pid, 0);
    const int status = endOf(pid, took, 10000);
    char said[256];
    const ssize_t n = ::read(err[0], said, sizeof said);
    ::close(err[0]);
    EXPECT_LT(took.elapsed(), 5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 141);
    EXPECT_EQ(n, 0) << std::string(said, size_t(std::max<ssize_t>(n, 0)));
}

// Standard output a pipe nobody reads: Ctrl-C or SIGTERM ends the command
// while its write is blocked, the summary on standard error.
TEST(CliExecutable, ASignalEndsACommandBlockedOnStandardOutput)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        // A pipe already full: the first frame's line blocks.
        ::fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string fill(4096, 'x');
        while (::write(out[1], fill.data(), fill.size()) > 0) {
        }
        ::fcntl(out[1], F_SETFL, 0);
        const pid_t pid = startMonitor(out, err);
        ASSERT_GE(pid, 0);
        // Wait until it is blocked in write(2) (the demonstration's panels
        // talk within a second), as /proc shows its system call.
        QElapsedTimer took;
        took.start();
        bool blocked = false;
        while (!blocked && took.elapsed() < 20000) {
            QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
            blocked = call.open(QIODevice::ReadOnly) && call.readAll().startsWith("1 ");
            if (!blocked)
                ::usleep(20000);
        }
        EXPECT_TRUE(blocked);
        ::kill(pid, signal);
        const int status = endOf(pid, took, 40000);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, n);
        ::close(err[0]);
        ::close(out[0]);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_TRUE(said.startsWith("--- ")) << said.toStdString();
        EXPECT_TRUE(said.contains(" heard on the Blue Channel (Pallix Devices) ---\n")) << said.toStdString();
        EXPECT_TRUE(said.contains(" requests heard, ") || said.contains(" request heard, ")) << said.toStdString();
    }
}

// What is no serial port is named as such, with the system's reason.
TEST(CliExecutable, APortThatCannotBeOpenedSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("night.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString ports = " ('qndt-cli ports' lists the serial ports)\n";
    struct Case {
        QString port;
        QString err;
    } cases[] = {
        {dir.filePath("ttyUSB9"), "no such file; check the port's name, and that its adapter is plugged in" + ports},
        {dir.path(), "is a directory; choose a serial port" + ports},
        {file, "not a serial port; choose a serial port" + ports},
        {"/dev/null", "not a serial port; choose a serial port" + ports},
    };
    for (const Case& c : cases) {
        const Ran r = run({"idle", "--port", c.port});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "qndt-cli: cannot open port " + c.port + ": " + c.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(QFileInfo(file).size(), 0);
}
#endif
