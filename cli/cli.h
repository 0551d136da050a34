#pragma once

// qndt-cli's commands as functions over the command line, a serial link, a
// clock and two output streams, so tests run them against the simulated
// installation on a virtual clock and main() against the real port.

#include "netportname.h"
#include "portlist.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qndt {
class Clock;
class SerialLink;
} // namespace qndt

namespace qndt::cli {

enum ExitStatus {
    ExitDone = 0,
    ExitPort = 1,      // the port could not be opened or was lost
    ExitUsage = 2,
    ExitBusBusy = 3,   // another master is talking
    ExitNoAnswer = 4,  // nothing answered, or a device failed to answer
    ExitOutput = 5,    // standard output could not be written
    ExitListen = 6,    // the watch's metrics address could not be listened on
    ExitFile = 7,      // a file the command writes (--save) could not be written
    // Ctrl-C before the command's work was done (as a shell counts it: 128 + SIGINT).
    ExitInterrupted = 130,
    // The reader of standard output went away (| head), as a shell counts a
    // program ended by a closed pipe: 128 + SIGPIPE.
    ExitClosedPipe = 141,
};

// What --port names: a system port, the simulated installation or a port
// on the network.
struct PortSpec {
    bool simulated = false;
    QString systemName;  // for a system port
    std::optional<NetPortName> network;
    std::optional<std::int64_t> allowanceMs;  // a network port's reply allowance, when given
    QString given;       // as typed
    // For messages: as typed (control characters escaped), with the system's
    // name beside a port number.
    QString display() const;
};
// "sim", a number 1 to 8 (mapped as the tool's port list maps it), a network
// port's name (rfc2217://, tcp://) or a system port's name.
std::optional<PortSpec> ParsePort(const QString& text, QString* error);

struct Environment {
    Environment(Clock& clock, QTextStream& out, QTextStream& err) : clock(clock), out(out), err(err) {}

    Clock& clock;
    // Standard output. When its device is an OutputDevice, a failed write
    // ends the command at once (see outputFailure()).
    QTextStream& out;
    QTextStream& err;
    // Wall time (ms since the epoch, UTC) at clock time 0.
    std::int64_t wallAnchorMs = 0;
    // The link for a port, closed; nullptr when there is none to be had.
    std::function<SerialLink*(const PortSpec&)> link;
    std::function<std::vector<DetectedPort>()> ports;
    // From now on Ctrl-C ends the run gently (a second one ends it at once).
    std::function<void()> catchInterrupt;
    std::function<bool()> interrupted;

    std::int64_t wallMs() const;
    bool isInterrupted() const { return interrupted && interrupted(); }
    // Flushes standard output: the system's error number of a write that
    // failed (this time or before), 0 while everything went out. EINTR: a
    // signal ended a write that nobody was reading.
    int outputFailure();
    // Standard output failed because a signal came while it was blocked: the
    // summary goes here instead, on standard error.
    bool outputInterrupted() { return outputFailure() == EINTR; }
};

// Runs one command line (without the program name); the exit status.
int RunCli(const QStringList& arguments, Environment& env);

} // namespace qndt::cli
