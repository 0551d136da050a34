#pragma once

// qndt-cli run as a program of its own (QNDT_CLI_EXE), for the tests that
// need a real process: its exit status and what it wrote.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qndt::test {

struct Ran {
    int status = -1;  // -1: it crashed or had to be killed
    QString out, err;
};

// stdoutFile: where standard output goes instead of a pipe to this test.
inline Ran runCli(const QStringList& args, const QString& stdoutFile = {}, int timeoutMs = 60000)
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(QNDT_CLI_EXE), args);
    Ran r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
#ifdef _WIN32
    // Windows' text streams end each line with CR LF.
    r.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return r;
}

} // namespace qndt::test
