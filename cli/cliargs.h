#pragma once

// The command line of qndt-cli: which commands there are, what each takes,
// and the help that says so. One table drives both parsing and help.

#include "buschannel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qndt::cli {

enum class Command { Ports, Idle, Discover, Scan, Monitor, Station, Configure, Watch, Send };
enum class Format { Human, Json, Csv };
enum class ScanKind { None, Local, Network };

struct Args {
    Command command = Command::Ports;
    bool help = false;
    Format format = Format::Human;
    QString port;                         // as given
    ScanKind scan = ScanKind::None;
    std::optional<std::int64_t> cycles;
    std::optional<double> seconds;
    BusChannel bus = BusChannel::Blue;
    bool decode = false;
    std::optional<std::int64_t> count;
    int node = 0;
    bool nodeGiven = false;
    bool g3 = false;
    QString type;
    bool yes = false;
    QString listen;  // "127.0.0.1:9464"
    QString save;    // discover: write the installation record here
    QString expect;  // discover, scan: hold the buses against this record
    bool trace = false;  // every exchange on the line, as it happens
    // send: the request, and what to await of its reply.
    QString text;
    std::optional<std::int64_t> expectLength;
    std::optional<std::int64_t> windowMs;
    bool raw = false;
    // A network port: what a reply may take beyond its window; measured when not given.
    std::optional<std::int64_t> linkAllowanceMs;
};

// What went wrong on the command line, for one line on standard error.
struct UsageError {
    QString message;
};

// Parsed arguments (without the program name), or what is wrong with them.
// An empty list, "help" or "--help" alone ask for the general help.
struct Parsed {
    std::optional<Args> args;       // a command to run, or its --help
    bool generalHelp = false;
    bool version = false;           // --version
    std::optional<UsageError> error;
};
Parsed ParseArgs(const QStringList& arguments);

// Text from the command line as a message may echo it: control characters as
// \n, \r, \t or \xNN (as the monitor shows bus bytes), so it stays one line
// and cannot drive the terminal. Backslashes stay as they are, for Windows
// port names.
QString Printable(const QString& text);

QString GeneralHelp();
// "qndt-cli 1.21 (commit 9395db7)", the commit where the build knew it.
QString VersionText();
// The exit statuses and what they mean, as one paragraph (README has it too).
QString ExitStatusText();
QString CommandHelp(Command command);
QString CommandName(Command command);
// The types configure takes, standard and G3, with their codes.
QString ConfigureTypesHelp();

} // namespace qndt::cli
