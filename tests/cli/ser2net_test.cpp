// qndt-cli through Debian's ser2net, serving a pseudo-terminal with
// telnet(rfc2217) on 127.0.0.1, and the simulated installation's device bus
// on the pseudo-terminal's other end. Skipped where ser2net is not installed
// (scripts/setup.sh installs it).
#include "clirun.h"
#include "clock.h"
#include "simline.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qndt;

namespace {

// The device on the pseudo-terminal's far end, in a thread of its own.
class PtyInstallation {
public:
    // On openpty failure name_ stays empty and no thread starts; SetUp asserts on that empty name.
    PtyInstallation()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        name_ = QString::fromLocal8Bit(name);
        // The master end is made raw, with no echo and no line editing, so bytes pass through
        // unchanged.
        termios t {};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        // The thread starts last, once both descriptors and the name are set.
        thread_ = std::thread([this] { serve(); });
    }
    ~PtyInstallation()
    {
        // serve polls with a 1 ms timeout, so it sees running_ turn false within a pass. The
        // descriptors are closed only after the join, so the thread never uses a closed one.
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    QString name() const { return name_; }
    // Hands back the frames heard since the last call and empties the list, so each run in a test
    // sees only its own frames.
    std::vector<std::string> takeFrames()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(frames_, {});
    }

private:
    // Each pass reads at most 256 bytes from the master end and passes them to the line. exchange
    // is called on every pass, with an empty string when nothing arrived, and any reply is written
    // back. The (void)! discards write's result.
    void serve()
    {
        // A steady clock, as the process on the other end runs in real time.
        SteadyClock clock;
        test::SimLine line(clock);
        line.onFrame = [this](const std::string& frame) {
            const std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(frame);
        };
        while (running_) {
            std::string in;
            pollfd p {master_, POLLIN, 0};
            if (::poll(&p, 1, 1) == 1 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    in.assign(buf, size_t(n));
            }
            const std::string reply = line.exchange(in);
            if (!reply.empty())
                (void)!::write(master_, reply.data(), reply.size());
        }
    }
    int master_ = -1;
    int slave_ = -1;
    QString name_;
    std::atomic<bool> running_ {true};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> frames_;
};

// Binding to port 0 on loopback lets the system pick a free port; its number is read back and the
// socket closed, so ser2net can bind that port.
std::uint16_t freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A connect that succeeds means something is accepting on the port.
bool listening(std::uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The search covers these folders, which need not be on PATH. The result is empty when none of
// them holds ser2net, and SetUp takes that as the reason to skip.
QString ser2netProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin", "/sbin"});
}

// ser2net in the foreground, serving device with telnet(rfc2217) on 127.0.0.1.
class Ser2net {
public:
    // Serial settings 38400n81 at the pseudo-terminal. The constructor waits up to 200 tries of 20
    // ms, 4 s in all, for the port to accept connections.
    explicit Ser2net(const QString& device) : port_(freePort())
    {
        const QString config = QStringLiteral("connection: &qndt#  accepter: telnet(rfc2217),tcp,127.0.0.1,%1#"
                                              "  connector: serialdev,%2,38400n81,local#  options:#"
                                              "    kickolduser: true")
                                   .arg(port_)
                                   .arg(device);
        // Merged channels, so said() gives ser2net's output and errors in one text.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(ser2netProgram(), {"-n", "-u", "-Y", config});
        process_.waitForStarted();
        for (int i = 0; i < 200 && !listening(port_); ++i)
            ::usleep(20000);
    }
    ~Ser2net() { kill(); }
    // Up only when the process runs and its port accepts connections.
    bool up() { return process_.state() == QProcess::Running && listening(port_); }
    QString said() { return QString::fromLocal8Bit(process_.readAll()) + process_.errorString(); }
    // The form the CLI takes as --port for a port on the network.
    QString address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }
    // Waits for the process to end after killing it, so none is left running into the next test.
    void kill()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    std::uint16_t port_;
    QProcess process_;
};

using qndt::test::Ran;

Ran run(const QStringList& args)
{
    return qndt::test::runCli(args);
}

// device is declared before server, so it is destroyed after it: ser2net is killed before the
// pseudo-terminal closes.
class ThroughSer2net : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ser2netProgram().isEmpty())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
        ASSERT_FALSE(device.name().isEmpty());
        server = std::make_unique<Ser2net>(device.name());
        ASSERT_TRUE(server->up()) << "ser2net did not start: " << server->said().toStdString();
    }
    PtyInstallation device;
    std::unique_ptr<Ser2net> server;
};

} // namespace

TEST_F(ThroughSer2net, TheLocalDiscoverySendsTheSameFramesAsThroughThePseudoTerminal)
{
    // The same discovery runs first straight on the pseudo-terminal and then through ser2net; the
    // frames heard by each run are taken right after it.
    const Ran direct = run({"discover", "--port", device.name(), "--local", "--csv"});
    ASSERT_EQ(direct.status, 0) << direct.err.toStdString();
    const std::vector<std::string> directFrames = device.takeFrames();
    const Ran network = run({"discover", "--port", server->address(), "--local", "--csv"});
    ASSERT_EQ(network.status, 0) << network.err.toStdString();
    const std::vector<std::string> networkFrames = device.takeFrames();
    // More than 100 frames shows the discovery really ran.
    EXPECT_GT(directFrames.size(), 100u);
    // Frames are joined one per line, so a mismatch prints a readable difference.
    auto lines = [](const std::vector<std::string>& frames) {
        std::string text;
        for (const std::string& f : frames)
            text += f + '\n';
        return text;
    };
    EXPECT_EQ(lines(networkFrames), lines(directFrames));
    // The same devices answered (the time column aside).
    auto devices = [](const QString& csv) {
        QStringList rows;
        for (const QString& row : csv.split("\r\n", Qt::SkipEmptyParts))
            rows << row.section(',', 1);
        return rows.join('\n').toStdString();
    };
    EXPECT_EQ(devices(network.out), devices(direct.out));
    // More than one CR LF: the header and at least one device row.
    EXPECT_GT(direct.out.count("\r\n"), 1);
    EXPECT_TRUE(network.err.startsWith("port on the network: replies judged against their window plus "))
        << network.err.toStdString();
}

TEST_F(ThroughSer2net, AScanRunsWithNoFalseFailure)
{
    const Ran r = run({"scan", "--port", server->address(), "--local", "--cycles", "3"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(", 0 failed, 0.00% loss")) << r.out.toStdString();
}

TEST_F(ThroughSer2net, AKilledServerIsALostPort)
{
    QProcess monitor;
    // The monitor runs as a process of its own, so the test can kill ser2net under it.
    monitor.start(QStringLiteral(QNDT_CLI_EXE), {"monitor", "--port", server->address()});
    ASSERT_TRUE(monitor.waitForStarted());
    // Until the monitor has opened the port, which the device hears as nothing.
    ASSERT_FALSE(monitor.waitForFinished(1500)) << monitor.readAllStandardError().toStdString();
    server->kill();
    ASSERT_TRUE(monitor.waitForFinished(10000));
    // The lost port ends the monitor with status 1 and names the port's address.
    EXPECT_EQ(monitor.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(monitor.readAllStandardError())
                    .contains(QStringLiteral("lost port %1 (unplugged?)").arg(server->address())));
}
