/*
 * Parses qndt-cli's command line and writes its help, both from two tables: Options, which gives
 * each option's name, value placeholder and help, and Commands(), which gives each command's name,
 * help texts, example and the options it accepts. ParseArgs finds the command from the first word,
 * matches each later word against that command's options, and takes a value inline ("--port=sim")
 * or from the next word. take() checks each value and stores it in Args, and complete() then
 * checks rules that span options. Any failure becomes a one-line UsageError ending with a pointer
 * to the command's help. The help functions fill the same table texts into 79-column lines with
 * wrapped().
 */
#include "cliargs.h"

#include "qndtversion.h"
#include "scanengine.h"
#include "watchlisten.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

namespace qndt::cli {

namespace {

// Names each option inside this file; optionOf maps it to its entry in Options, and Args never
// sees these values.
enum class Opt {
    Json, Csv, Help, Port, Local, Network, Cycles, Seconds, Bus, Decode, Count, Node, G3, Type, Yes, Listen, Save,
    Expect, Trace, ExpectLength, Window, Raw, LinkAllowance
};

// value is the placeholder shown in help and in the "needs a value" error; when it is nullptr,
// ParseArgs treats the option as a switch and rejects "--name=value".
struct OptionSpec {
    Opt opt;
    const char* name;
    const char* value;  // nullptr: a switch
    const char* help;
};

// Searched linearly by optionOf, which returns the first entry (--port) for an Opt not listed.
// Help lists options in each command's own order, not in this table's order.
const OptionSpec Options[] = {
    {Opt::Port, "--port", "P",
     "the serial port: its name (/dev/ttyUSB0, COM3), a number 1 to 8 as the tool's port list maps it, sim "
     "for the simulated installation, or a port on the network: rfc2217://HOST:PORT (a serial device server) or "
     "tcp://HOST:PORT?bus=device|panel (a raw socket, on that bus only)"},
    {Opt::LinkAllowance, "--link-allowance", "MS",
     "a port on the network: what a reply may take beyond its window for the way there and back (default: the "
     "round trip measured, plus 15 ms)"},
    {Opt::Local, "--local", nullptr, "the device bus, as \"Scan Panel Level Pallix Devices\" does"},
    {Opt::Network, "--network", nullptr, "panels and network-level stations, as \"Scan Network Panels And Devices\" does"},
    {Opt::Cycles, "--cycles", "N", "stop after N scan cycles (100000000 at most, where the scan windows stop too)"},
    {Opt::Seconds, "--seconds", "S", "stop after S seconds of scan cycles"},
    {Opt::Bus, "--bus", "device|panel", "the bus to listen to (default: device)"},
    {Opt::Decode, "--decode", nullptr, "add what each frame means"},
    {Opt::Count, "--count", "N", "stop after N frames"},
    {Opt::Node, "--node", "NN", "the station's address in hexadecimal, 00 to FE (default: 00)"},
    {Opt::G3, "--g3", nullptr, "a G3 station (any address); without it, a standard station at 00"},
    {Opt::Type, "--type", "T", "the type to write: its code in hexadecimal or its name from the list below"},
    {Opt::Yes, "--yes", nullptr, "go ahead: the station's type is rewritten"},
    {Opt::Listen, "--listen", "ADDRESS:PORT",
     "where to serve the metrics: an IPv4 address or a name of this computer that resolves to one (127.0.0.1 "
     "when left out, 0.0.0.0 for every interface) and a TCP port (0 for any free one)"},
    {Opt::Save, "--save", "FILE",
     "write what answered as an installation record (FILE.qndt.json), labels kept from --expect's record"},
    {Opt::Expect, "--expect", "FILE",
     "hold what answers against this installation record; its differences are listed, exit status 4 if any"},
    {Opt::Trace, "--trace", nullptr,
     "also every exchange on the line as it happens: a line each (text), or rows under a header row of their "
     "own before the result's (CSV), or under \"exchanges\" (JSON, the last 10000); an exchange that takes "
     "late characters after it was printed is printed again under its number"},
    {Opt::ExpectLength, "--expect-length", "N",
     "the reply's length in characters (default: as the request table has it for this request)"},
    {Opt::Window, "--window", "MS", "the reply window in milliseconds (default: as the request table has it)"},
    {Opt::Raw, "--raw", nullptr, "send TEXT exactly as given: no brackets or checksum added"},
    // Each command says more of what these two write (CommandSpec::json, csv).
    {Opt::Json, "--json", nullptr, "JSON instead of the table"},
    {Opt::Csv, "--csv", nullptr, "CSV with a header row instead of the table"},
    {Opt::Help, "--help", nullptr, "this help"},
};

// options is the list of options ParseArgs accepts for the command (plus --help) and the order
// CommandHelp lists them in; json and csv, when non-null, replace the generic help of --json and
// --csv.
struct CommandSpec {
    Command command;
    const char* name;
    const char* synopsis;
    const char* summary;
    const char* details;
    std::vector<Opt> options;
    const char* example;
    const char* json = nullptr;  // what --json writes instead
    const char* csv = nullptr;   // what --csv writes instead
};

// Built once on first call as a function-local static; this order is the order of the command list
// in the general help.
const std::vector<CommandSpec>& Commands()
{
    static const std::vector<CommandSpec> commands = {
        {Command::Ports, "ports", "", "list the serial ports found, then sim",
         "Lists the serial ports the system reports, with their descriptions and, where the system gives them, "
         "USB ids and serial numbers; the number column is what --port accepts for the first eight. The last "
         "entry is sim, the simulated installation.",
         {Opt::Json, Opt::Csv}, "qndt-cli ports",
         "one JSON document instead of the table, the ports under \"ports\"",
         "CSV instead: a header row, then a row a port"},
        {Command::Idle, "idle", "--port P", "listen one second on each bus for another master",
         "Listens one second on the device bus, then, if it was quiet, one second on the panel bus, as the tool "
         "does before it opens a scan or test window. Nothing is sent. Exit status 3 when another master is "
         "talking (state busy) or the line carries only characters that form no frame (state noise: check the "
         "wiring and other devices' line settings).",
         {Opt::Port, Opt::LinkAllowance, Opt::Json, Opt::Csv}, "qndt-cli idle --port /dev/ttyUSB0",
         "one JSON document instead, \"quiet\" true or false and the buses under \"buses\"",
         "CSV instead: a header row, then a row a bus with the time it was judged (ISO 8601, UTC)"},
        {Command::Discover, "discover", "--port P --local|--network", "find what answers, per bus and kind",
         "Checks that the buses are idle, then probes every address once in the order the scan window does, "
         "with the same frames (every pilot lit, every dimmer at full level), and lists what answered. With "
         "--expect, also what differs from an installation record: missing, wrong kind, unexpected. --save writes "
         "the record of what answered. Exit status 4 when nothing answered or anything differs from the record.",
         {Opt::Port, Opt::LinkAllowance, Opt::Local, Opt::Network, Opt::Save, Opt::Expect, Opt::Trace, Opt::Json, Opt::Csv},
         "qndt-cli discover --port 1 --local --save site.qndt.json",
         "one JSON document instead, the devices that answered under \"devices\"; with --expect, the differences "
         "under \"expected\"",
         "CSV instead: a header row, then a row a device that answered, with the time it answered (ISO 8601, UTC); "
         "with --expect, the differences instead"},
        {Command::Scan, "scan", "--port P --local|--network [--cycles N | --seconds S]",
         "discovery, then scan cycles with per-device statistics",
         "Checks that the buses are idle, runs discovery, then the scan cycle of a stopped scan window over "
         "every device found, until N cycles, S seconds or Ctrl-C. Every pilot is lit and every dimmer output "
         "goes to 100 %. Prints each device's polls, failures and reply times, then a one-line summary (on "
         "standard error with --csv). With --expect, also what differs from an installation record as the scan "
         "ended, each device as it answered its last poll. Exit status 4 when a device missed a poll, nothing "
         "answered or anything differs from the record.",
         {Opt::Port, Opt::LinkAllowance, Opt::Local, Opt::Network, Opt::Cycles, Opt::Seconds, Opt::Expect, Opt::Trace, Opt::Json,
          Opt::Csv},
         "qndt-cli scan --port sim --local --cycles 100",
         "one JSON document instead, each device's figures under \"devices\" and the totals under \"summary\"; "
         "with --expect, the differences under \"expected\"",
         "CSV instead, the table of the scan windows' report: a header row, then a row a device; the summary goes to "
         "standard error; with --expect, the differences instead of the report's table"},
        {Command::Monitor, "monitor", "--port P [--bus device|panel] [--decode] [--count N]",
         "list the frames heard on a bus as they complete",
         "Listens without sending and prints each frame as it completes (when the next one begins), with the "
         "time its first character arrived, until N frames or Ctrl-C, then a one-line summary of the requests "
         "heard, how many were answered and their turnaround (from the request's last character to the reply's "
         "last). Characters that are not printable are shown as \\xNN, and a backslash as \\\\, in every "
         "format.",
         {Opt::Port, Opt::LinkAllowance, Opt::Bus, Opt::Decode, Opt::Count, Opt::Json, Opt::Csv},
         "qndt-cli monitor --port sim --bus panel --decode --count 20",
         "JSON lines instead: one object a frame (the frame as the table shows it, \\xNN for characters that are "
         "not printable), then one with the summary",
         "CSV instead, as the monitor windows save and log it: a header row, then a row a frame with its time (ISO "
         "8601, UTC) and meaning; the summary goes to standard error"},
        {Command::Station, "station", "--port P [--node NN] [--g3]", "one station's inputs, levels and type",
         "Checks that the buses are idle, then polls one station with every pilot off and reads its type, as "
         "the station test windows do: a standard station at address 00, or with --g3 a G3 station at any "
         "address, with the inputs of the zone addresses its type occupies. Exit status 4 when the station "
         "does not answer.",
         {Opt::Port, Opt::LinkAllowance, Opt::Node, Opt::G3, Opt::Trace, Opt::Json, Opt::Csv}, "qndt-cli station --port sim --g3 --node 20",
         "one JSON document instead, each address polled under \"addresses\"",
         "CSV instead: a header row, then a row an address polled, with the time of its poll (ISO 8601, UTC)"},
        {Command::Configure, "configure", "--port P [--node NN] [--g3] --type T --yes",
         "write a station type (refused without --yes)",
         "Checks that the buses are idle, then sends the configuration frames of the station test windows. "
         "Without --yes nothing is sent. A standard station takes its new type after a power cycle; it does not "
         "acknowledge, so it is polled just before. Exit status 4 when a G3 station does not acknowledge the "
         "configuration, or a standard station did not answer that poll (the frame is still sent, but the type "
         "was probably not taken).",
         {Opt::Port, Opt::LinkAllowance, Opt::Node, Opt::G3, Opt::Type, Opt::Yes, Opt::Trace, Opt::Json, Opt::Csv},
         "qndt-cli configure --port sim --g3 --node 20 --type \"KVR-4 Zone\" --yes",
         "one JSON document instead, what was sent under \"configuration\"",
         "CSV instead: a header row, then a row with what was sent and when (ISO 8601, UTC)"},
        {Command::Watch, "watch", "--port P [--bus device|panel] --listen ADDRESS:PORT",
         "listen for weeks and serve per-device figures to Prometheus",
         "Listens without sending, as monitor does, and pairs each request heard with its reply, or with none "
         "when none ended within the request's reply window (25 ms on the device bus and for a panel poll, "
         "200 ms for a panel status read, 750 ms for a panel relay command) before the next frame. Serves, in "
         "Prometheus' text format at http://ADDRESS:PORT/metrics, per address and kind of request: requests "
         "heard, replies, replies that failed their check, missing replies, turnaround (from the request's last "
         "character heard to the reply's last) and when it last answered well; per bus: frames, noise "
         "characters and cut frames; and whether the port is open. Other paths answer 404, / says where the "
         "metrics are. The metrics carry no password: listening on every interface (0.0.0.0), keep the port to "
         "the service network. A port that goes away is tried again every second until it is back. Runs until "
         "Ctrl-C or SIGTERM. Exit status 6 when ADDRESS:PORT cannot be listened on.",
         {Opt::Port, Opt::LinkAllowance, Opt::Bus, Opt::Listen}, "qndt-cli watch --port /dev/ttyUSB0 --listen 127.0.0.1:9464", "", ""},
        {Command::Send, "send", "--port P --bus device|panel TEXT [--expect-length N] [--window MS] [--raw]",
         "send one request and show its reply",
         "A frame can change a device: a configuration frame rewrites a station's type, a relay command switches "
         "a relay. TEXT is a request without its brackets and checksum, as the request table writes it (2017FF "
         "is station 01's status poll with every pilot lit on the device bus; 05A polls panel 05 on the panel "
         "bus). The command adds the bus's checksum and brackets, prints the frame it will send, checks that the "
         "buses are idle, sends it once, and prints the reply (with whatever followed it before the line fell "
         "quiet), its check and its reply time (from the request handed to the port to the arrival of the "
         "reply's last awaited character). With --raw, TEXT goes out exactly as given. A request the table does "
         "not know needs --expect-length. Exit status 4 when no good reply came.",
         {Opt::Port, Opt::LinkAllowance, Opt::Bus, Opt::ExpectLength, Opt::Window, Opt::Raw, Opt::Json,
          Opt::Csv},
         "qndt-cli send --port sim --bus device 2017FF",
         "one JSON document instead, the frame under \"frame\" and the exchange under \"exchanges\"",
         "CSV instead: a header row, then the exchange's row"},
    };
    return commands;
}

// Exact, case-sensitive match on the command's name; nullptr when no command has that name.
const CommandSpec* findCommand(const QString& name)
{
    for (const CommandSpec& c : Commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Falls back to the first command (ports) when the command is not in the table.
const CommandSpec& specOf(Command command)
{
    for (const CommandSpec& c : Commands())
        if (c.command == command)
            return c;
    return Commands().front();
}

const OptionSpec& optionOf(Opt opt)
{
    for (const OptionSpec& o : Options)
        if (o.opt == opt)
            return o;
    return Options[0];
}

// Appended to every usage error so the message ends by saying where to read more.
QString seeHelp(const CommandSpec& c)
{
    return QStringLiteral("see 'qndt-cli %1 --help'").arg(QLatin1String(c.name));
}

// Takes an optional 0x/0X prefix, then one or two hexadecimal digits within 00 to FE. For example,
// "0x2A" becomes "2A", which is 42; "FF" parses but is above 0xFE and is refused; "123" and ""
// fail the length check.
std::optional<int> address(const QString& text)
{
    QString t = text;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    if (t.isEmpty() || t.size() > 2)
        return std::nullopt;
    bool ok = false;
    const int n = t.toInt(&ok, 16);
    if (!ok || n < 0 || n > 0xFE)
        return std::nullopt;
    return n;
}

// Printable escapes control characters in the typed value, so the error stays on one line.
UsageError badValue(const CommandSpec& c, const OptionSpec& o, const QString& value, const QString& want)
{
    return {QStringLiteral("%1 '%2' is not %3; %4").arg(QLatin1String(o.name), Printable(value), want, seeHelp(c))};
}

UsageError tooLarge(const CommandSpec& c, const OptionSpec& o, const QString& value, const QString& largest)
{
    return {QStringLiteral("%1 '%2' is too large: the largest accepted is %3; %4")
                .arg(QLatin1String(o.name), Printable(value), largest, seeHelp(c))};
}

// A whole number from 1 to largest into into, or what is wrong with it.
std::optional<UsageError> takeWhole(std::optional<std::int64_t>& into, const CommandSpec& c, const OptionSpec& o,
                                    const QString& value, const char* unit, std::int64_t largest)
{
    // Tells an all-digit value from other text. "99999999999999999999" fails toLongLong but
    // matches, so it is reported as too large. "12abc" gets the general message. "0" matches and
    // is not above largest, so the n < 1 test refuses it.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (digits.match(value).hasMatch() && (!ok || n > largest))
        return tooLarge(c, o, value, QString::number(largest));
    if (!ok || n < 1)
        return badValue(c, o, value, QStringLiteral("a whole number of %1, 1 or more").arg(QLatin1String(unit)));
    // into is set only once both checks have passed; on error it keeps what it held.
    into = n;
    return std::nullopt;
}

// Checks one option's value and stores it; an error when it does not fit.
std::optional<UsageError> take(Args& a, const CommandSpec& c, const OptionSpec& o, const QString& value)
{
    // Switches ignore value (an empty string); options with values store them only after checking
    // them, and an option given later overwrites fields such as format or scan.
    switch (o.opt) {
    case Opt::Json: a.format = Format::Json; break;
    case Opt::Csv: a.format = Format::Csv; break;
    case Opt::Help: a.help = true; break;
    case Opt::Port:
        // Catches "--port=", whose inline value is empty.
        if (value.isEmpty())
            return UsageError {QStringLiteral("--port needs a port name, a number 1 to 8 or sim; %1").arg(seeHelp(c))};
        a.port = value;
        break;
    case Opt::Local: a.scan = ScanKind::Local; break;
    case Opt::Network: a.scan = ScanKind::Network; break;
    // The scan windows stop after ScanCycleLimit cycles too.
    case Opt::Cycles: return takeWhole(a.cycles, c, o, value, "cycles", ScanCycleLimit);
    // Uses the same two steps as takeWhole with a pattern for decimals and exponents. "1e20"
    // matches and exceeds 1e9, so it is reported as too large. "0" matches but fails s <= 0. A
    // value that is not finite and does not look like a number gets the general message.
    case Opt::Seconds: {
        constexpr double LargestSeconds = 1e9;
        static const QRegularExpression number(QStringLiteral("^\\+?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        bool ok = false;
        const double s = value.toDouble(&ok);
        if (number.match(value).hasMatch() && (!ok || !std::isfinite(s) || s > LargestSeconds))
            return tooLarge(c, o, value, QString::number(LargestSeconds, 'f', 0));
        if (!ok || !std::isfinite(s) || s <= 0)
            return badValue(c, o, value, QStringLiteral("a number of seconds above 0"));
        a.seconds = s;
        break;
    }
    // Only the exact lowercase words are taken: device selects BusChannel::Blue and panel selects
    // BusChannel::Brown.
    case Opt::Bus:
        if (value == QLatin1String("device"))
            a.bus = BusChannel::Blue;
        else if (value == QLatin1String("panel"))
            a.bus = BusChannel::Brown;
        else
            return badValue(c, o, value, QStringLiteral("device or panel"));
        break;
    case Opt::Decode: a.decode = true; break;
    // The limit is int64's maximum, so "too large" comes only from a digit string that overflows.
    case Opt::Count: return takeWhole(a.count, c, o, value, "frames", std::numeric_limits<std::int64_t>::max());
    // nodeGiven records that --node was typed, which a.node alone cannot show when the address
    // given is 00.
    case Opt::Node: {
        const std::optional<int> n = address(value);
        if (!n)
            return badValue(c, o, value, QStringLiteral("an address in hexadecimal, 00 to FE"));
        a.node = *n;
        a.nodeGiven = true;
        break;
    }
    case Opt::G3: a.g3 = true; break;
    // A value of only spaces is refused; otherwise the trimmed text is stored.
    case Opt::Type:
        if (value.trimmed().isEmpty())
            return badValue(c, o, value, QStringLiteral("a type code or name"));
        a.type = value.trimmed();
        break;
    case Opt::Yes: a.yes = true; break;
    // The value is stored as ListenAddress returns it; when it returns no value, the whole option
    // is refused.
    case Opt::Listen: {
        const std::optional<QString> listen = ListenAddress(value);
        if (!listen)
            return badValue(c, o, value,
                            QStringLiteral("ADDRESS:PORT (an IPv4 address such as 127.0.0.1 or a host name, and a "
                                           "port 0 to 65535)"));
        a.listen = *listen;
        break;
    }
    case Opt::Trace: a.trace = true; break;
    case Opt::Raw: a.raw = true; break;
    // Reply lengths are limited to 1 through 1000 characters, and windows (next line) to 1 through
    // 10000 ms.
    case Opt::ExpectLength: return takeWhole(a.expectLength, c, o, value, "characters", 1000);
    case Opt::Window: return takeWhole(a.windowMs, c, o, value, "milliseconds", 10000);
    // Unlike takeWhole, 0 is allowed, and text, overflow and out-of-range values all get the same
    // message.
    case Opt::LinkAllowance: {
        bool ok = false;
        const int ms = value.toInt(&ok);
        if (!ok || ms < 0 || ms > 10000)
            return badValue(c, o, value, QStringLiteral("a whole number of milliseconds, 0 to 10000"));
        a.linkAllowanceMs = ms;
        break;
    }
    // Both need a non-empty file name; the conditional picks which field receives it.
    case Opt::Save:
    case Opt::Expect:
        if (value.isEmpty())
            return badValue(c, o, value, QStringLiteral("a file name"));
        (o.opt == Opt::Save ? a.save : a.expect) = value;
        break;
    }
    return std::nullopt;
}

// What the options given leave unsaid or say twice.
std::optional<UsageError> complete(const Args& a, const CommandSpec& c, const QStringList& given)
{
    auto error = [&](const QString& what) { return UsageError {what + QStringLiteral("; ") + seeHelp(c)}; };
    // Checked against the names typed, because a.format keeps only whichever of the two came last.
    if (given.contains(QLatin1String("--json")) && given.contains(QLatin1String("--csv")))
        return error(QStringLiteral("--json and --csv cannot be used together"));
    // The checks run in this order, and the first one that fails is the one reported. Every
    // command but ports needs a port.
    if (a.command != Command::Ports && a.port.isEmpty())
        return error(QStringLiteral("%1 needs --port (a port name, a number 1 to 8, or sim; 'qndt-cli ports' "
                                    "lists them)")
                         .arg(QLatin1String(c.name)));
    const bool local = given.contains(QLatin1String("--local"));
    const bool network = given.contains(QLatin1String("--network"));
    // local == network covers both neither and both, since a.scan alone holds only the last of the
    // two.
    if ((a.command == Command::Discover || a.command == Command::Scan) && local == network)
        return error(QStringLiteral("%1 needs one of --local and --network").arg(QLatin1String(c.name)));
    if (a.cycles && a.seconds)
        return error(QStringLiteral("--cycles and --seconds cannot be used together"));
    // A standard station is tested only at 00, so a --node other than 00 needs --g3. "--node 00"
    // without --g3 passes.
    if ((a.command == Command::Station || a.command == Command::Configure) && !a.g3 && a.node != 0)
        return error(QStringLiteral("a standard station is tested at address 00: set its address switch to 00, "
                                    "or add --g3 for a G3 station"));
    if (a.command == Command::Watch && a.listen.isEmpty())
        return error(QStringLiteral("watch needs --listen (where Prometheus finds the metrics, such as "
                                    "127.0.0.1:9464)"));
    if (a.command == Command::Configure && a.type.isEmpty())
        return error(QStringLiteral("configure needs --type"));
    if (a.command == Command::Send && a.text.isEmpty())
        return error(QStringLiteral("send needs the request's TEXT, such as 2017FF"));
    // Checked against the words typed, because a.bus cannot show whether --bus was given.
    if (a.command == Command::Send && !given.contains(QLatin1String("--bus")))
        return error(QStringLiteral("send needs --bus (device or panel): the checksum and the port's line depend on it"));
    // Comes after the --type check, so a configure line missing both first reports the missing
    // type.
    if (a.command == Command::Configure && !a.yes)
        return error(QStringLiteral("configure rewrites the station's type; add --yes to go ahead"));
    return std::nullopt;
}

// Words filled into lines of at most HelpColumns, the first line after
// first, the others after indent.
QString wrapped(const QString& words, const QString& first, const QString& indent)
{
    constexpr int HelpColumns = 79;
    QString text;
    QString line = first;
    // empty tracks whether the current line holds a word yet. A word longer than a whole line is
    // still placed alone rather than looping, and no space goes between the prefix and the first
    // word.
    bool empty = true;
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Breaks before a word that would push the line past 79 columns. For example, a
        // 75-character line plus a space and a 5-letter word makes 81, so the line is ended and
        // the word starts the next one after indent.
        if (!empty && line.size() + 1 + word.size() > HelpColumns) {
            text += line + QLatin1Char('\n');
            line = indent;
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    // The last line is always ended with a newline; with no words at all the result is first
    // followed by a newline.
    return text + line + QLatin1Char('\n');
}

} // namespace

QString CommandName(Command command)
{
    // Relies on specOf, so a command missing from the table would be named "ports".
    return QLatin1String(specOf(command).name);
}

Parsed ParseArgs(const QStringList& arguments)
{
    Parsed p;
    if (arguments.isEmpty()) {
        p.error = UsageError {QStringLiteral("no command given; 'qndt-cli --help' lists the commands")};
        return p;
    }
    const QString first = arguments.front();
    // --version counts only when it is the sole word; "--version x" falls through and is reported
    // as an unknown command.
    if (first == QLatin1String("--version") && arguments.size() == 1) {
        p.version = true;
        return p;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // "help scan" and "scan --help" both lead to the command's help; "help" with no name, or
        // with an unknown one, gives the general help instead of an error.
        const CommandSpec* c = arguments.size() > 1 ? findCommand(arguments.at(1)) : nullptr;
        if (c) {
            p.args = Args {};
            p.args->command = c->command;
            p.args->help = true;
        } else {
            p.generalHelp = true;
        }
        return p;
    }
    const CommandSpec* c = findCommand(first);
    if (!c) {
        p.error = UsageError {
            QStringLiteral("unknown command '%1'; 'qndt-cli --help' lists the commands").arg(Printable(first))};
        return p;
    }
    Args a;
    a.command = c->command;
    QStringList given;
    for (int i = 1; i < arguments.size(); ++i) {
        QString word = arguments.at(i);
        std::optional<QString> inlineValue;
        // -h is turned into --help before the lookup, so both share the duplicate check.
        if (word == QLatin1String("-h"))
            word = QStringLiteral("--help");
        // Splits "--name=value" at the first '=' only when it comes after "--" and at least one
        // character. The value may hold further '=' signs, and "--=x" is left whole, so it fails
        // as an unknown option.
        const int eq = word.indexOf(QLatin1Char('='));
        if (word.startsWith(QLatin1String("--")) && eq > 2) {
            inlineValue = word.mid(eq + 1);
            word = word.left(eq);
        }
        const OptionSpec* o = nullptr;
        // --help is accepted by every command, although no command lists it among its options.
        if (word == QLatin1String("--help")) {
            o = &optionOf(Opt::Help);
        } else {
            // Only this command's options match, so an option that belongs to another command is
            // reported as not taken here.
            for (Opt allowed : c->options)
                if (word == QLatin1String(optionOf(allowed).name))
                    o = &optionOf(allowed);
        }
        // send's one argument: the request's text.
        if (!o && c->command == Command::Send && !word.startsWith(QLatin1String("--")) && a.text.isEmpty() &&
            !word.isEmpty()) {
            // Only the first bare word becomes the text; a second one falls through to the error
            // below as an argument send does not take.
            a.text = word;
            continue;
        }
        if (!o) {
            // A word starting with '-' is called an option in the message, any other word an
            // argument.
            const bool option = word.startsWith(QLatin1Char('-'));
            p.error = UsageError {QStringLiteral("%1 '%2' is not something %3 takes; %4")
                                      .arg(option ? QStringLiteral("option") : QStringLiteral("argument"),
                                           Printable(word), QLatin1String(c->name), seeHelp(*c))};
            return p;
        }
        // Given twice, one of the two would be dropped without a word.
        if (given.contains(QLatin1String(o->name))) {
            p.error = UsageError {
                QStringLiteral("%1 is given more than once: give it once; %2").arg(QLatin1String(o->name), seeHelp(*c))};
            return p;
        }
        QString value;
        if (o->value) {
            // A value never begins with "--": "--port --count 3" lacks the port.
            const bool nextIsValue = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
            // An inline value wins even when empty: "--port=" reaches take() with "" and is
            // refused there.
            if (inlineValue) {
                value = *inlineValue;
            } else if (nextIsValue) {
                value = arguments.at(++i);
            } else {
                // Names the word that was taken for an option. For example, "--port --count 3"
                // gives "--port needs a value (P) before '--count'".
                const QString before = i + 1 < arguments.size()
                                           ? QStringLiteral(" before '%1'").arg(Printable(arguments.at(i + 1)))
                                           : QString();
                p.error = UsageError {QStringLiteral("%1 needs a value (%2)%3; %4")
                                          .arg(QLatin1String(o->name), QLatin1String(o->value), before, seeHelp(*c))};
                return p;
            }
        } else if (inlineValue) {
            p.error = UsageError {
                QStringLiteral("%1 takes no value; %2").arg(QLatin1String(o->name), seeHelp(*c))};
            return p;
        }
        // The first value that fails ends parsing; later words are not looked at.
        if (const auto e = take(a, *c, *o, value)) {
            p.error = e;
            return p;
        }
        // Recorded only after take() succeeds, and used both for the duplicate check and by
        // complete().
        given << QLatin1String(o->name);
    }
    // With --help the rules in complete() are skipped, so "scan --help" works without --port or
    // --local.
    if (!a.help) {
        if (const auto e = complete(a, *c, given)) {
            p.error = e;
            return p;
        }
    }
    p.args = a;
    return p;
}

QString Printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each UTF-16 unit is handled on its own: surrogates pass through untouched, so a character
    // outside the basic plane is kept whole.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else if (!ch.isPrint() && !ch.isSurrogate())  // line and paragraph separators, direction marks
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toUpper();
        else
            out += ch;
    }
    return out;
}

QString VersionText()
{
    // When QNDT_COMMIT is empty, the commit part is left out and only the version follows the
    // name.
    const QString commit = QStringLiteral(QNDT_COMMIT);
    return QStringLiteral("qndt-cli %1%2\n")
        .arg(QStringLiteral(QNDT_VERSION),
             commit.isEmpty() ? QString() : QStringLiteral(" (commit %1)").arg(commit));
}

QString GeneralHelp()
{
    QString text = QStringLiteral(
        "qndt-cli: the diagnostic tool's jobs without a window, on the same engine.\n"
        "\n"
        "Usage: qndt-cli COMMAND [OPTIONS]\n"
        "\n"
        "Commands:\n");
    // The -10 field width left-aligns each command's name in ten columns so the summaries line up.
    for (const CommandSpec& c : Commands())
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name), -10).arg(QLatin1String(c.summary));
    text += QLatin1Char('\n') +
            wrapped(QStringLiteral("Every command but watch takes --json or --csv instead of the table, and --help, "
                                   "which says what each writes and gives an example: 'qndt-cli COMMAND --help'. "
                                   "'qndt-cli --version' prints the version."),
                    QString(), QString());
    text += QLatin1Char('\n') + wrapped(ExitStatusText(), QString(), QString());
    return text;
}

QString ExitStatusText()
{
    // One paragraph that spells out the values of the ExitStatus enum in cli.h; GeneralHelp wraps
    // it into the general help.
    return QStringLiteral(
        "Exit status: 0 done; 1 the port could not be opened or was lost; 2 bad usage; 3 another master is "
        "talking; 4 (discover, scan, station, configure) nothing answered or a device failed to answer or "
        "answered only late or out of turn, or (discover, scan with --expect) the buses differ from the "
        "installation record, or (send) no good reply came; 5 standard output could not be written (a full "
        "disk, say); 6 (watch) the metrics address could not be listened on; 7 (discover --save) the "
        "installation record could not be written; 130 interrupted by Ctrl-C or SIGTERM before the work was "
        "done (scan, monitor and watch, which run until Ctrl-C, end as usual), or while nobody read standard "
        "output (the summary then goes to standard error); 141 the reader of standard output went away (| "
        "head), said by nothing more. Errors are one line on standard error that says what to do.");
}

QString CommandHelp(Command command)
{
    const CommandSpec& c = specOf(command);
    // trimmed() drops the trailing space left when a command's synopsis is empty, as for ports.
    QString text = QStringLiteral("Usage: qndt-cli %1 %2").arg(QLatin1String(c.name), QLatin1String(c.synopsis)).trimmed() +
                   QStringLiteral("\n\n");
    text += wrapped(QString::fromUtf8(c.details), QString(), QString()) + QStringLiteral("\nOptions:\n");
    std::vector<Opt> opts = c.options;
    // --help goes last in every command's option list, although no CommandSpec names it.
    opts.push_back(Opt::Help);
    for (Opt opt : opts) {
        const OptionSpec& o = optionOf(opt);
        const QString left = o.value ? QStringLiteral("%1 %2").arg(QLatin1String(o.name), QLatin1String(o.value))
                                     : QLatin1String(o.name);
        // A command's own json or csv text replaces the option's generic help; watch's are empty
        // strings, but watch does not list those options.
        const char* own = opt == Opt::Json ? c.json : opt == Opt::Csv ? c.csv : nullptr;
        const char* help = own ? own : o.help;
        // "  " plus a name padded to 22 plus "  " makes 26 columns, matching the 26-space indent,
        // so every description starts at column 26.
        text += wrapped(QString::fromUtf8(help), QStringLiteral("  %1  ").arg(left, -22), QString(26, QLatin1Char(' ')));
    }
    // configure's help also lists the station types that --type accepts.
    if (command == Command::Configure)
        text += QLatin1Char('\n') + ConfigureTypesHelp();
    text += QStringLiteral("\nExample:\n  %1\n").arg(QLatin1String(c.example));
    return text;
}

} // namespace qndt::cli
