/*
 * Runs one qndt-cli invocation. runCommand parses the arguments and answers errors, version, help
 * and "ports" without touching a port. Otherwise it checks the port and bus, opens the link
 * through the Environment's factory, builds a Session and hands it to one command's runner,
 * closing the port afterwards. RunCli then asks whether standard output failed and, if so, turns
 * EPIPE, EINTR or any other error into the exit status. Session says errors and notes on standard
 * error and falls silent once output has failed. EnterTransactions and EnterCapture set the port's
 * read mode before a command talks or listens.
 */
#include "commands.h"

#include "clock.h"
#include "netportnotes.h"
#include "platformlink.h"
#include "seriallink.h"
#include "trace.h"

#include <QJsonArray>

#include <cerrno>

namespace qndt::cli {

namespace {

const char* const SimName = "sim";

QString usbId(const DetectedPort& p)
{
    // A negative id means the id is unknown; the USB id cell is then null.
    if (p.vendorId < 0 || p.productId < 0)
        return {};
    // Four zero-padded hex digits each, so vendor 0x403 and product 0x6001 give "0403:6001".
    return QStringLiteral("%1:%2")
        .arg(p.vendorId, 4, 16, QLatin1Char('0'))
        .arg(p.productId, 4, 16, QLatin1Char('0'));
}

QString busName(bool panelBus)
{
    return DeviceBusName(panelBus ? DeviceKind::Panel : DeviceKind::Station);
}

QJsonValue orNull(const QString& s)
{
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

int runPorts(const Args& args, Environment& env)
{
    Table t;
    t.columns = Columns({"port", "number", "description", "manufacturer", "usb_id", "serial_number"});
    // With no ports function in the environment, only the simulated row is listed.
    for (const DetectedPort& p : env.ports ? env.ports() : std::vector<DetectedPort> {})
        t.rows.push_back({p.systemLocation, p.portNumber ? QJsonValue(p.portNumber) : QJsonValue(),
                          orNull(p.description), orNull(p.manufacturer), orNull(usbId(p)), orNull(p.serialNumber)});
    t.rows.push_back({QLatin1String(SimName), QJsonValue(), QStringLiteral("Simulated installation"), QJsonValue(),
                      QJsonValue(), QJsonValue()});
    Emit(env.out, args.format, t, HumanTable(t), {{QStringLiteral("command"), QStringLiteral("ports")}},
         QStringLiteral("ports"));
    return ExitDone;
}

} // namespace

std::int64_t Environment::wallMs() const
{
    // Wall time is the anchor plus the session clock's microseconds, truncated to whole
    // milliseconds.
    return wallAnchorMs + clock.nowUs() / 1000;
}

int Environment::outputFailure()
{
    // Flushes first, so pending text reaches the device and any failure is recorded before it is
    // read.
    out.flush();
    if (const auto* device = dynamic_cast<const OutputDevice*>(out.device()))
        return device->failure();
    // A device other than OutputDevice only reports WriteFailed, which is mapped to EIO.
    return out.status() == QTextStream::WriteFailed ? EIO : 0;
}

QString PortSpec::display() const
{
    // The system name is added in parentheses only for a local port whose system name differs from
    // what was given, as when a number is given.
    return simulated || network || systemName == given ? Printable(given)
                                            : QStringLiteral("%1 (%2)").arg(Printable(given), Printable(systemName));
}

void SayError(Environment& env, const QString& text)
{
    env.out.flush();  // what was said before comes first on a shared terminal
    env.err << QStringLiteral("qndt-cli: ") << text << QLatin1Char('\n');
    env.err.flush();
}

std::optional<PortSpec> ParsePort(const QString& text, QString* error)
{
    PortSpec spec;
    spec.given = text;
    // "sim" is matched before anything else, so no device of that name can be chosen.
    if (text == QLatin1String(SimName)) {
        spec.simulated = true;
        return spec;
    }
    // Text that looks like a network port must parse as one; it never falls back to being a device
    // name.
    if (NetPortName::looksLike(text)) {
        QString why;
        spec.network = NetPortName::parse(text, &why);
        if (!spec.network && error)
            *error = QStringLiteral("--port '%1': %2").arg(Printable(text), why);
        return spec.network ? std::optional<PortSpec>(spec) : std::nullopt;
    }
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    if (isNumber) {
        // Numbers outside 1 to FixedPortCount are refused; numbers inside it map to the platform's
        // name for that port.
        if (n < 1 || n > FixedPortCount) {
            if (error)
                *error = QStringLiteral("port number %1 is not 1 to 8; give the port's name instead ('qndt-cli "
                                        "ports' lists them)")
                             .arg(Printable(text));
            return std::nullopt;
        }
        spec.systemName = PlatformSerialLink::systemNameForNumber(n);
        return spec;
    }
    // Anything else is taken as a device name as given; whether it exists is found out only when
    // it is opened.
    spec.systemName = text;
    return spec;
}

void Session::error(const QString& text) const
{
    // Once standard output has failed, that failure is the one line said.
    if (env.outputFailure())
        return;
    SayError(env, text);
}

void Session::note(const QString& line) const
{
    if (!outputOk())
        return;
    env.err << line << QLatin1Char('\n');
    env.err.flush();
}

bool Session::summaryAfterBlockedOutput(const QString& text) const
{
    // Writes only when output was interrupted while blocked. A missing newline is added so the
    // next message starts its own line.
    if (!env.outputInterrupted())
        return false;
    env.err << text;
    if (!text.endsWith(QLatin1Char('\n')))
        env.err << QLatin1Char('\n');
    env.err.flush();
    return true;
}

bool Session::portLost()
{
    if (!mod.PortLost())
        return false;
    // The link's own reason is preferred over the generic unplugged message. lostSaid_ keeps
    // either to a single line however often this is called, while the result stays true.
    const QString refused = mod.comQN.lossReason();
    if (!lostSaid_ && !refused.isEmpty())
        error(refused);
    else if (!lostSaid_)
        error(QStringLiteral("lost port %1 (unplugged?); plug it in again and run the command again")
                  .arg(port.display()));
    lostSaid_ = true;
    return true;
}

QJsonObject Session::document() const
{
    // Every JSON document starts with the command, the port as given and the current time.
    QJsonObject doc {{QStringLiteral("command"), CommandName(args.command)},
                     {QStringLiteral("port"), port.given},
                     {QStringLiteral("time"), isoUtcText(wallMs())}};
    if (args.trace)
        doc.insert(QStringLiteral("exchanges"), ExchangesJson(mod.journal, env.wallAnchorMs));
    // Reply times through a network carry its round trip; the window they are judged by says how much.
    if (const std::int64_t allowanceUs = mod.comQN.replyAllowanceUs())
        doc.insert(QStringLiteral("reply_allowance_ms"), double(allowanceUs / 100) / 10);
    return doc;
}

QString BusBusyMessage(const BusIdleCheck& check)
{
    const QString bus = busName(check.activity == BusActivity::PanelBusBusy);
    // Noise alone means no master is talking, so the advice turns to wiring and line settings
    // instead.
    if (check.noiseOnly())
        return QStringLiteral("characters that form no frame on the %1 (heard: %2); no master is talking, so check "
                              "the wiring, the interface's power and other devices' line settings (38400 baud, 8 "
                              "data bits, no parity, 1 stop bit), then try again")
            .arg(bus, HeardExcerpt(check.heard));
    return QStringLiteral("another master is talking on the %1; stop it or wait until it is done (watch it with "
                          "'qndt-cli monitor'), then try again")
        .arg(bus);
}

int EnterTransactions(Session& s, BusIdleCheck* heard)
{
    // Reads take everything waiting; no receive events.
    s.mod.comQN.setReadLength(0);
    s.mod.comQN.setReceiveThreshold(0);
    const BusIdleCheck check = CheckBusIdle(s.mod, [&] { return s.env.isInterrupted(); });
    // The result is handed out whatever it is, so RunIdle can report the state of each bus.
    if (heard)
        *heard = check;
    // Port loss is checked before the activity, so an unplugged port gives ExitPort whatever the
    // check found.
    if (s.portLost())
        return ExitPort;
    switch (check.activity) {
    case BusActivity::Quiet: return ExitDone;
    case BusActivity::DeviceBusBusy:
    case BusActivity::PanelBusBusy: s.error(BusBusyMessage(check)); return ExitBusBusy;
    case BusActivity::InterruptedOnDeviceBus:
    case BusActivity::InterruptedOnPanelBus: break;
    }
    // Only the two interrupted cases reach this line.
    s.error(QStringLiteral("interrupted while listening for another master on the %1; nothing was sent")
                .arg(busName(check.activity == BusActivity::InterruptedOnPanelBus)));
    return ExitInterrupted;
}

void EnterCapture(Session& s)
{
    // Capture reads one byte at a time, with a receive event for each, then listens on the bus
    // from --bus: Brown if asked, Blue otherwise.
    s.mod.comQN.setReadLength(1);
    s.mod.comQN.setReceiveThreshold(1);
    if (s.args.bus == BusChannel::Brown)
        s.mod.SelectBrownChannel();
    else
        s.mod.SelectBlueChannel();
}

int RunIdle(Session& s)
{
    BusIdleCheck check;
    const int status = EnterTransactions(s, &check);
    // Only port loss ends early; busy or interrupted still give the table, and their status
    // becomes the exit status.
    if (status == ExitPort)
        return status;
    const BusActivity activity = check.activity;
    // Characters that form no frame are not another master's traffic.
    const QString busy = check.noiseOnly() ? QStringLiteral("noise") : QStringLiteral("busy");
    // The device bus is heard first, and the panel bus only once the device bus was quiet.
    // DeviceBusBusy therefore gives device "busy" or "noise" and panel "not checked"; PanelBusBusy
    // gives device "quiet".
    auto state = [&](bool panelBus) {
        switch (activity) {
        case BusActivity::Quiet: break;
        case BusActivity::DeviceBusBusy: return panelBus ? QStringLiteral("not checked") : busy;
        case BusActivity::PanelBusBusy: return panelBus ? busy : QStringLiteral("quiet");
        case BusActivity::InterruptedOnDeviceBus:
            return panelBus ? QStringLiteral("not checked") : QStringLiteral("interrupted");
        case BusActivity::InterruptedOnPanelBus:
            return panelBus ? QStringLiteral("interrupted") : QStringLiteral("quiet");
        }
        return QStringLiteral("quiet");
    };
    Table t;
    t.columns = Columns({"time", "bus", "state"});
    for (const bool panelBus : {false, true})
        t.rows.push_back({isoUtcText(s.wallMs()), busName(panelBus), state(panelBus)});
    // The human table drops the time column; CSV and JSON keep it.
    Table human = t;
    human.columns.erase(human.columns.begin());
    for (auto& row : human.rows)
        row.erase(row.begin());
    QJsonObject doc = s.document();
    // True only when both buses were quiet.
    doc.insert(QStringLiteral("quiet"), activity == BusActivity::Quiet);
    Emit(s.out(), s.args.format, t, HumanTable(human), doc, QStringLiteral("buses"));
    return status;
}

namespace {

// "cannot open port 3 (/dev/ttyS2): permission denied; add your user to ..."
QString openFailureLine(const PortSpec& spec, const OpenFailure& f)
{
    using Cause = OpenFailure::Cause;
    const QString ports = QStringLiteral("'qndt-cli ports' lists the serial ports");
    // Without a known cause only the name can be questioned.
    if (f.cause == Cause::None)
        return QStringLiteral("cannot open port %1; check its name (%2)").arg(spec.display(), ports);
    QString advice = f.advice;
    // Pointing to the port list helps only when the device is missing or is not a serial port.
    if (f.cause == Cause::NoSuchDevice || f.cause == Cause::NotSerialPort)
        advice += QStringLiteral(" (%1)").arg(ports);
    return QStringLiteral("cannot open port %1: %2; %3").arg(spec.display(), f.reason, advice);
}

int runCommand(const QStringList& arguments, Environment& env)
{
    const Parsed parsed = ParseArgs(arguments);
    // Usage errors, version, general help, command help and ports all end before any port is
    // parsed or opened.
    if (parsed.error) {
        SayError(env, parsed.error->message);
        return ExitUsage;
    }
    if (parsed.version) {
        env.out << VersionText();
        return ExitDone;
    }
    if (parsed.generalHelp) {
        env.out << GeneralHelp();
        return ExitDone;
    }
    const Args& args = *parsed.args;
    if (args.help) {
        env.out << CommandHelp(args.command);
        return ExitDone;
    }
    if (args.command == Command::Ports)
        return runPorts(args, env);

    if (args.command == Command::Configure) {
        // A bad configure type is refused before any port is opened.
        if (const auto problem = ConfigureTypeProblem(args)) {
            SayError(env, *problem);
            return ExitUsage;
        }
    }
    QString problem;
    std::optional<PortSpec> spec = ParsePort(args.port, &problem);
    if (!spec) {
        SayError(env, problem);
        return ExitUsage;
    }
    // With no allowance given, the network link measures one itself.
    spec->allowanceMs = args.linkAllowanceMs;
    if (const std::optional<QString> wrongBus = WrongBusForPort(args, *spec)) {
        SayError(env, *wrongBus);
        return ExitUsage;
    }
    SerialLink* link = env.link ? env.link(*spec) : nullptr;
    const OpenFailure opened = link ? link->open() : OpenFailure {};
    // No link factory, no link, or a failed open all end with ExitPort.
    if (!link || !opened.ok()) {
        SayError(env, openFailureLine(*spec, opened));
        return ExitPort;
    }
    // From now on Ctrl-C ends the command gently: it says what it found.
    if (env.catchInterrupt)
        env.catchInterrupt();
    Session s(env, args, *spec, *link);
    std::optional<Tracer> tracer;
    // With JSON the exchanges go into the document's "exchanges" member instead of live tracer
    // lines.
    if (args.trace && args.format != Format::Json)
        tracer.emplace(s);
    if (const std::optional<QString> said = AllowanceNote(*link))
        s.note(*said);
    // ExitUsage would remain only for Ports, which has already returned above.
    int status = ExitUsage;
    switch (args.command) {
    case Command::Ports: break;
    case Command::Idle: status = RunIdle(s); break;
    case Command::Discover: status = RunDiscover(s); break;
    case Command::Scan: status = RunScan(s); break;
    case Command::Monitor: status = RunMonitor(s); break;
    case Command::Station: status = RunStation(s); break;
    case Command::Configure: status = RunConfigure(s); break;
    case Command::Watch: status = RunWatch(s); break;
    case Command::Send: status = RunSend(s); break;
    }
    // The port is closed after the runner returns, whatever its status.
    s.mod.ClosePort();
    return status;
}

} // namespace

int RunCli(const QStringList& arguments, Environment& env)
{
    int status = runCommand(arguments, env);
    // A failure of standard output overrides the command's own status.
    if (const int failure = env.outputFailure()) {
        if (failure == EPIPE) {
            // A reader that went away (| head) wants nothing more, not even a word.
            status = ExitClosedPipe;
        } else if (failure == EINTR) {
            // Ctrl-C while nobody read standard output; a command with a
            // summary has put it on standard error already.
            if (status != ExitInterrupted)
                SayError(env, QStringLiteral("interrupted while standard output was not being read; what was "
                                             "written is incomplete"));
            status = ExitInterrupted;
        } else {
            SayError(env, QStringLiteral("cannot write standard output: %1; what was written is incomplete")
                              .arg(SystemReason(failure)));
            status = ExitOutput;
        }
    }
    env.err.flush();
    return status;
}

} // namespace qndt::cli
