#include "commands.h"

#include "clock.h"
#include "qtseriallink.h"
#include "seriallink.h"

#include <QJsonArray>

namespace qndt::cli {

namespace {

constexpr int FixedPorts = 8;
const char* const SimName = "sim";

QString usbId(const DetectedPort& p)
{
    if (p.vendorId < 0 || p.productId < 0)
        return {};
    return QStringLiteral("%1:%2")
        .arg(p.vendorId, 4, 16, QLatin1Char('0'))
        .arg(p.productId, 4, 16, QLatin1Char('0'));
}

QString busName(bool panelBus)
{
    return DeviceBusName(panelBus ? DeviceClass::Panel : DeviceClass::Station);
}

QJsonValue orNull(const QString& s)
{
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

int runPorts(const Args& args, Environment& env)
{
    Table t;
    t.columns = Columns({"port", "number", "description", "manufacturer", "usb_id", "serial_number"});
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
    return wallAnchorMs + clock.nowUs() / 1000;
}

QString PortSpec::display() const
{
    return simulated || systemName == given ? given : QStringLiteral("%1 (%2)").arg(given, systemName);
}

std::optional<PortSpec> ParsePort(const QString& text, QString* error)
{
    PortSpec spec;
    spec.given = text;
    if (text == QLatin1String(SimName)) {
        spec.simulated = true;
        return spec;
    }
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    if (isNumber) {
        if (n < 1 || n > FixedPorts) {
            if (error)
                *error = QStringLiteral("port number %1 is not 1 to 8; give the port's name instead ('qndt-cli "
                                        "ports' lists them)")
                             .arg(text);
            return std::nullopt;
        }
        spec.systemName = QtSerialLink::systemNameForNumber(n);
        return spec;
    }
    spec.systemName = text;
    return spec;
}

void Session::error(const QString& text) const
{
    env.out.flush();  // what was said before comes first on a shared terminal
    env.err << QStringLiteral("qndt-cli: ") << text << QLatin1Char('\n');
    env.err.flush();
}

bool Session::portLost()
{
    if (!mod.PortLost())
        return false;
    if (!lostSaid_)
        error(QStringLiteral("lost port %1 (unplugged?); plug it in again and run the command again")
                  .arg(port.display()));
    lostSaid_ = true;
    return true;
}

QJsonObject Session::document() const
{
    return {{QStringLiteral("command"), CommandName(args.command)},
            {QStringLiteral("port"), port.given},
            {QStringLiteral("time"), isoUtcText(wallMs())}};
}

QString BusBusyMessage(BusActivity activity)
{
    return QStringLiteral("another master is talking on the %1; stop it or wait until it is done (watch it with "
                          "'qndt-cli monitor'), then try again")
        .arg(busName(activity == BusActivity::PanelBusBusy));
}

int EnterTransactions(Session& s, BusActivity* heard)
{
    // Reads take everything waiting; no receive events.
    s.mod.comQN.setReadLength(0);
    s.mod.comQN.setReceiveThreshold(0);
    const BusActivity activity = CheckBusIdle(s.mod);
    if (heard)
        *heard = activity;
    if (s.portLost())
        return ExitPort;
    if (activity == BusActivity::Quiet)
        return ExitDone;
    s.error(BusBusyMessage(activity));
    return ExitBusBusy;
}

BusChannel ListenChannel(const Args& a)
{
    return a.bus == ListenBus::Panel ? BusChannel::Brown : BusChannel::Blue;
}

void EnterCapture(Session& s)
{
    s.mod.comQN.setReadLength(1);
    s.mod.comQN.setReceiveThreshold(1);
    if (ListenChannel(s.args) == BusChannel::Brown)
        s.mod.SelectBrownChannel();
    else
        s.mod.SelectBlueChannel();
}

int RunIdle(Session& s)
{
    BusActivity activity = BusActivity::Quiet;
    const int status = EnterTransactions(s, &activity);
    if (status == ExitPort)
        return status;
    auto state = [&](bool panelBus) {
        if (panelBus && activity == BusActivity::DeviceBusBusy)
            return QStringLiteral("not checked");
        const bool busy = activity == (panelBus ? BusActivity::PanelBusBusy : BusActivity::DeviceBusBusy);
        return busy ? QStringLiteral("busy") : QStringLiteral("quiet");
    };
    Table t;
    t.columns = Columns({"time", "bus", "state"});
    for (const bool panelBus : {false, true})
        t.rows.push_back({isoUtcText(s.wallMs()), busName(panelBus), state(panelBus)});
    Table human = t;
    human.columns.erase(human.columns.begin());
    for (auto& row : human.rows)
        row.erase(row.begin());
    QJsonObject doc = s.document();
    doc.insert(QStringLiteral("quiet"), activity == BusActivity::Quiet);
    Emit(s.out(), s.args.format, t, HumanTable(human), doc, QStringLiteral("buses"));
    return status;
}

int RunCli(const QStringList& arguments, Environment& env)
{
    const Parsed parsed = ParseArgs(arguments);
    if (parsed.error) {
        env.err << QStringLiteral("qndt-cli: ") << parsed.error->message << QLatin1Char('\n');
        env.err.flush();
        return ExitUsage;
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
        if (const auto problem = ConfigureTypeProblem(args)) {
            env.err << QStringLiteral("qndt-cli: ") << *problem << QLatin1Char('\n');
            return ExitUsage;
        }
    }
    QString problem;
    const std::optional<PortSpec> spec = ParsePort(args.port, &problem);
    if (!spec) {
        env.err << QStringLiteral("qndt-cli: ") << problem << QLatin1Char('\n');
        return ExitUsage;
    }
    SerialLink* link = env.link ? env.link(*spec) : nullptr;
    if (!link || !link->open()) {
        env.err << QStringLiteral("qndt-cli: cannot open port %1; check the name with 'qndt-cli ports' and that "
                                  "no other program is using it")
                       .arg(spec->display())
                << QLatin1Char('\n');
        return ExitPort;
    }
    Session s(env, args, *spec, *link);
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
    }
    s.mod.ClosePort();
    env.out.flush();
    env.err.flush();
    return status;
}

} // namespace qndt::cli
