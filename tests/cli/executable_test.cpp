// The built qndt-cli itself: what a script sees of it.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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
