// qndt-cli: the tool's jobs without a window, on the real port or the
// simulated installation, in real time.
#include "cli.h"
#include "clioutput.h"
#include "clock.h"
#include "demo.h"
#ifndef _WIN32
#include "netseriallink.h"
#endif
#include "platformlink.h"
#include "siminstallation.h"
#include "simlink.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace qndt;

namespace {

volatile std::sig_atomic_t interruptedFlag = 0;

extern "C" void onInterrupt(int)
{
    interruptedFlag = 1;
}

// Ctrl-C (or a polite kill) asks the running command to finish and sum up; the
// handler removes itself, so a second one ends the program at once.
void catchInterrupt()
{
#ifdef _WIN32
    // The C runtime resets a handler to the default once it has run.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#else
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qndt-cli"));

    SteadyClock clock;
    // Standard output through the seam that notices a failed write. A reader
    // that goes away (| head) shows as a failed write too, not as a signal
    // that would end the program before it closes the port.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    cli::FdOutput stdoutDevice(1, [] { return interruptedFlag != 0; });
    QTextStream out(&stdoutDevice);
    QTextStream err(stderr);

    std::unique_ptr<PlatformSerialLink> serialPort;
    std::unique_ptr<sim::SimInstallation> demo;
    std::unique_ptr<sim::SimLink> demoLink;
#ifndef _WIN32
    std::unique_ptr<NetSerialLink> networkPort;
#endif

    cli::Environment env {clock, out, err};
    env.wallAnchorMs = QDateTime::currentMSecsSinceEpoch() - clock.nowUs() / 1000;
    env.link = [&](const cli::PortSpec& spec) -> SerialLink* {
        if (spec.simulated) {
            demo = std::make_unique<sim::SimInstallation>();
            sim::buildDemonstration(*demo);
            demoLink = std::make_unique<sim::SimLink>(clock, *demo);
            return demoLink.get();
        }
        if (spec.network) {
#ifndef _WIN32
            networkPort = std::make_unique<NetSerialLink>(clock);
            networkPort->setAddress(*spec.network);
            networkPort->setAllowanceUs(spec.allowanceMs ? *spec.allowanceMs * 1000 : -1);
            return networkPort.get();
#else
            return nullptr;
#endif
        }
        serialPort = std::make_unique<PlatformSerialLink>(clock);
        serialPort->setPortName(spec.systemName);
        return serialPort.get();
    };
    env.ports = [] { return DetectedPorts(); };
    env.catchInterrupt = catchInterrupt;
    env.interrupted = [] { return interruptedFlag != 0; };

    return cli::RunCli(QCoreApplication::arguments().mid(1), env);
}
