#pragma once

#include "cli.h"
#include "simrig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace qndt::test {

// qndt-cli's commands against the simulated installation on the virtual
// clock, output caught in strings.
struct CliRig : SimRig {
    QString out, err;
    QTextStream outStream {&out};
    QTextStream errStream {&err};
    cli::Environment env {clock, outStream, errStream};
    std::vector<DetectedPort> systemPorts;
    // Ctrl-C comes once this says so (asked whenever the command looks for it).
    std::function<bool()> interruptWhen;
    int asks = 0;

    CliRig()
    {
        env.wallAnchorMs = 1714564800000;  // 2024-05-01T12:00:00.000Z
        env.link = [this](const cli::PortSpec&) { return &link; };
        env.ports = [this] { return systemPorts; };
        env.interrupted = [this] {
            ++asks;
            return interruptWhen && interruptWhen();
        };
    }

    int run(const QStringList& args)
    {
        out.clear();
        err.clear();
        link.writeLog.clear();
        const int status = cli::RunCli(args, env);
        outStream.flush();
        errStream.flush();
        return status;
    }
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

} // namespace qndt::test
