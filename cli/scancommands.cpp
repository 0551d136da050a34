// discover and scan: the scan windows' discovery pass and scan cycle, through
// the same engine, with statistics instead of coloured labels.
#include "clock.h"
#include "commands.h"
#include "devicehealth.h"
#include "healthreport.h"
#include "scanengine.h"

#include <QJsonArray>

#include <array>
#include <limits>
#include <map>

namespace qndt::cli {

namespace {

// Devices listed on one line of the human discovery list.
constexpr int AddressesALine = 16;

struct FoundTables {
    std::array<std::int16_t, 64> stations {};
    std::array<std::int16_t, 16> dimmers {};
    std::array<std::int16_t, 8> motors {};
    std::array<std::int16_t, 16> relays {};
    std::array<std::int16_t, NetworkSlots> netPanels {};
    std::array<std::int16_t, NetworkSlots> netStations {};

    LocalFound local() { return {stations.data(), dimmers.data(), motors.data(), relays.data()}; }
    NetworkFound network() { return {netPanels.data(), netStations.data()}; }
};

struct Answered {
    DeviceId id;
    std::int64_t wallMs;
};

// The kinds a discovery probes, in its order.
std::vector<DeviceClass> kindsOf(ScanKind scan)
{
    if (scan == ScanKind::Local)
        return {DeviceClass::Station, DeviceClass::Dimmer, DeviceClass::Motor, DeviceClass::Relay};
    return {DeviceClass::Panel, DeviceClass::Station};
}

QString scanName(ScanKind scan)
{
    return scan == ScanKind::Local ? QStringLiteral("local") : QStringLiteral("network");
}

struct Discovery {
    std::vector<Answered> answered;
    int probed = 0;
    std::map<DeviceClass, int> probedOf;  // per kind
    int addresses = 0;      // the discovery's whole round
    bool interrupted = false;  // Ctrl-C cut it short
};

Discovery discover(Session& s, FoundTables& found)
{
    Discovery d;
    auto stop = [&] { return d.interrupted = s.env.isInterrupted(); };
    auto done = [&](DeviceClass kind, int slot, bool ok) {
        ++d.probed;
        ++d.probedOf[kind];
        if (ok)
            d.answered.push_back({{kind, slot + 1}, s.wallMs()});
    };
    if (s.args.scan == ScanKind::Local) {
        for (LocalKind kind : LocalKinds)
            d.addresses += LocalSlots(kind);
        LocalHooks hooks;
        hooks.stop = stop;
        hooks.done = [&](LocalKind kind, int slot, bool ok) { done(DeviceClassOf(kind), slot, ok); };
        LocalDiscover(s.mod, found.local(), hooks);
    } else {
        d.addresses = 2 * NetworkSlots;
        NetworkHooks hooks;
        hooks.stop = stop;
        hooks.done = [&](NetworkKind kind, int slot, bool ok, bool) { done(DeviceClassOf(kind), slot, ok); };
        NetworkDiscover(s.mod, found.network(), hooks);
    }
    return d;
}

QString interruptedDiscovery(const Discovery& d)
{
    return QStringLiteral("interrupted after probing %1 of %2 addresses; what answered until then is listed")
        .arg(d.probed)
        .arg(d.addresses);
}

QString humanDiscovery(ScanKind scan, const Discovery& d)
{
    const std::vector<Answered>& answered = d.answered;
    QString text;
    QString bus;
    int width = 0;
    for (DeviceClass kind : kindsOf(scan))
        width = std::max(width, int(DeviceClassName(kind).size()));
    for (DeviceClass kind : kindsOf(scan)) {
        if (DeviceBusName(kind) != bus) {
            bus = DeviceBusName(kind);
            text += bus + QLatin1Char('\n');
        }
        QStringList addresses;
        for (const Answered& a : answered)
            if (a.id.kind == kind)
                addresses << Hex2Text(a.id.address);
        const QString label = QStringLiteral("  ") + DeviceClassName(kind).leftJustified(width + 2);
        // A discovery cut short never reached the kinds after it.
        const bool reached = d.probedOf.count(kind) > 0;
        if (addresses.isEmpty())
            text += label + (reached ? QStringLiteral("none\n") : QStringLiteral("not probed\n"));
        for (int i = 0; i < addresses.size(); i += AddressesALine)
            text += (i ? QString(label.size(), QLatin1Char(' ')) : label) +
                    addresses.mid(i, AddressesALine).join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    text += Counted(std::int64_t(answered.size()), "device", "devices") + QStringLiteral(" answered.\n");
    return text;
}

QString nothingAnswered(ScanKind scan)
{
    return QStringLiteral("no device answered on the %1; check the cable to the interface, its power and the "
                          "port")
        .arg(scan == ScanKind::Local ? DeviceBusName(DeviceClass::Station)
                                     : QStringLiteral("panel bus or the device bus"));
}

double msValue(double us)
{
    return double(qRound64(us)) / 1000.0;
}

QJsonObject replyTimes(const HealthRecord& r)
{
    if (!r.replies)
        return {};
    return {{QStringLiteral("min"), msValue(double(r.minUs))},
            {QStringLiteral("mean"), msValue(r.meanUs())},
            {QStringLiteral("max"), msValue(double(r.maxUs))}};
}

QString deviceName(const DeviceId& id)
{
    return DeviceClassName(id.kind) + QLatin1Char(' ') + Hex2Text(id.address);
}

} // namespace

QString PingSummary(const HealthRecord& total)
{
    QString text = QStringLiteral("%1 sent, %2 answered, %3 failed, %4% loss")
                       .arg(Counted(total.polls, "poll", "polls"))
                       .arg(total.replies)
                       .arg(total.failures)
                       .arg(Percent(total.failureRate()));
    if (!total.replies)
        return text + QStringLiteral(", no reply");
    return text + QStringLiteral(", reply min/mean/max %1/%2/%3 ms")
                      .arg(Ms(double(total.minUs)), Ms(total.meanUs()), Ms(double(total.maxUs)));
}

QJsonObject SummaryJson(const HealthRecord& total)
{
    QJsonObject o {{QStringLiteral("polls"), double(total.polls)},
                   {QStringLiteral("answered"), double(total.replies)},
                   {QStringLiteral("failed"), double(total.failures)},
                   {QStringLiteral("failure_rate_percent"), Percent(total.failureRate()).toDouble()}};
    o.insert(QStringLiteral("reply_ms"), total.replies ? QJsonValue(replyTimes(total)) : QJsonValue());
    return o;
}

int RunDiscover(Session& s)
{
    if (const int status = EnterTransactions(s))
        return status;
    FoundTables found;
    const Discovery d = discover(s, found);
    // A discovery cut short by a lost port would list devices as absent.
    if (s.portLost())
        return ExitPort;

    Table t;
    t.columns = Columns({"time", "bus", "device", "address"});
    for (const Answered& a : d.answered)
        t.rows.push_back({isoUtcText(a.wallMs), DeviceBusName(a.id.kind), DeviceClassName(a.id.kind),
                          Hex2Text(a.id.address)});
    QJsonObject doc = s.document();
    doc.insert(QStringLiteral("scan"), scanName(s.args.scan));
    Emit(s.out(), s.args.format, t, humanDiscovery(s.args.scan, d), doc, QStringLiteral("devices"));
    if (d.interrupted) {
        s.error(interruptedDiscovery(d));
        return ExitInterrupted;
    }
    if (d.answered.empty()) {
        s.error(nothingAnswered(s.args.scan));
        return ExitNoAnswer;
    }
    return ExitDone;
}

int RunScan(Session& s)
{
    if (const int status = EnterTransactions(s))
        return status;
    FoundTables found;
    const Discovery d = discover(s, found);
    ScanSet devices;
    for (const Answered& a : d.answered)
        devices.push_back(a.id);
    if (s.portLost())
        return ExitPort;
    if (devices.empty() && !d.interrupted) {
        s.error(nothingAnswered(s.args.scan));
        return ExitNoAnswer;
    }

    Clock& clock = s.env.clock;
    DeviceHealth health;
    std::int64_t cycles = 0;
    const std::int64_t startUs = clock.nowUs();
    const std::int64_t startWallMs = s.wallMs();
    const std::int64_t endUs = s.args.seconds ? startUs + qRound64(*s.args.seconds * 1e6)
                                              : std::numeric_limits<std::int64_t>::max();
    auto more = [&] {
        return !(s.args.cycles && cycles >= *s.args.cycles) && cycles < ScanCycleLimit && clock.nowUs() < endUs &&
               !s.mod.PortLost() && !s.env.isInterrupted();
    };
    // Ctrl-C during discovery: what it found, with no cycle run.
    while (!d.interrupted && more()) {
        const std::int64_t tickUs = clock.nowUs();
        ++cycles;
        // Every device polled with what a stopped window sends: no device on view.
        if (s.args.scan == ScanKind::Local) {
            LocalHooks hooks;
            hooks.done = [&](LocalKind kind, int slot, bool ok) {
                health.record({DeviceClassOf(kind), slot + 1}, ok, s.mod.LastReplyUs);
            };
            LocalCycle(s.mod, found.local(), hooks);
        } else {
            NetworkHooks hooks;
            hooks.done = [&](NetworkKind kind, int slot, bool ok, bool) {
                health.record({DeviceClassOf(kind), slot + 1}, ok, s.mod.LastReplyUs);
            };
            NetworkCycle(s.mod, found.network(), hooks);
        }
        // As the windows' cycle timer: the next cycle begins one interval
        // after this one began, or at once if this one took longer.
        if (s.args.cycles && cycles >= *s.args.cycles)
            break;
        const std::int64_t nextUs = std::min(tickUs + std::int64_t(ScanCycleIntervalMs) * 1000, endUs);
        if (clock.nowUs() < nextUs)
            clock.sleepUntil(nextUs);
    }
    const double seconds = double(clock.nowUs() - startUs) / 1e6;
    const HealthRecord total = health.total();

    switch (s.args.format) {
    case Format::Human: {
        Table t;
        t.columns = {{QString(), QStringLiteral("DEVICE")},         {QString(), QStringLiteral("ADDRESS")},
                     {QString(), QStringLiteral("POLLS")},          {QString(), QStringLiteral("FAILED")},
                     {QString(), QStringLiteral("LOSS %")},         {QString(), QStringLiteral("REPLY MIN/MEAN/MAX MS")},
                     {QString(), QStringLiteral("STATUS")}};
        for (const DeviceId& id : devices) {
            const HealthRecord* r = health.find(id);
            const HealthRecord none;
            const HealthRecord& h = r ? *r : none;
            t.rows.push_back({DeviceClassName(id.kind), Hex2Text(id.address), double(h.polls), double(h.failures),
                              Percent(h.failureRate()),
                              h.replies ? QJsonValue(QStringLiteral("%1/%2/%3").arg(Ms(double(h.minUs)),
                                                                                     Ms(h.meanUs()),
                                                                                     Ms(double(h.maxUs))))
                                        : QJsonValue(),
                              HealthStatus(r)});
        }
        s.out() << QStringLiteral("%1 scan on %2: %3, %4 in %5 s\n")
                       .arg(s.args.scan == ScanKind::Local ? QStringLiteral("Local") : QStringLiteral("Network"),
                            s.port.display(), Counted(std::int64_t(devices.size()), "device", "devices"),
                            Counted(cycles, "cycle", "cycles"), QString::number(seconds, 'f', 1))
                << HumanTable(t) << PingSummary(total) << QLatin1Char('\n');
        break;
    }
    case Format::Csv:
        s.out() << HealthReportCsv(devices, health, cycles);
        s.note(PingSummary(total));
        break;
    case Format::Json: {
        QJsonArray rows;
        for (const DeviceId& id : devices) {
            const HealthRecord* r = health.find(id);
            const HealthRecord none;
            const HealthRecord& h = r ? *r : none;
            QJsonObject row {{QStringLiteral("bus"), DeviceBusName(id.kind)},
                             {QStringLiteral("device"), DeviceClassName(id.kind)},
                             {QStringLiteral("address"), Hex2Text(id.address)},
                             {QStringLiteral("polls"), double(h.polls)},
                             {QStringLiteral("failed"), double(h.failures)},
                             {QStringLiteral("failure_rate_percent"), Percent(h.failureRate()).toDouble()},
                             {QStringLiteral("status"), HealthStatus(r)}};
            QJsonObject times = replyTimes(h);
            if (h.replies)
                times.insert(QStringLiteral("last"), msValue(double(h.lastUs)));
            row.insert(QStringLiteral("reply_ms"), h.replies ? QJsonValue(times) : QJsonValue());
            rows.append(row);
        }
        QJsonObject doc = s.document();
        doc.insert(QStringLiteral("time"), isoUtcText(startWallMs));
        doc.insert(QStringLiteral("scan"), scanName(s.args.scan));
        doc.insert(QStringLiteral("cycles"), double(cycles));
        doc.insert(QStringLiteral("seconds"), double(qRound64(seconds * 1000)) / 1000);
        doc.insert(QStringLiteral("devices"), rows);
        doc.insert(QStringLiteral("summary"), SummaryJson(total));
        s.out() << JsonText(doc);
        break;
    }
    }

    // What was counted before the port went is shown; the polls it cut short are not.
    if (s.portLost())
        return ExitPort;
    if (d.interrupted) {
        s.error(interruptedDiscovery(d) + QStringLiteral("; no scan cycle ran"));
        return ExitInterrupted;
    }
    QStringList missed;
    for (const DeviceId& id : devices) {
        const HealthRecord* r = health.find(id);
        if (r && r->failures)
            missed << deviceName(id);
    }
    if (missed.isEmpty())
        return ExitDone;
    const int listed = 5;
    QString names = QStringList(missed.mid(0, listed)).join(QStringLiteral(", "));
    if (missed.size() > listed)
        names += QStringLiteral(" and %1 more").arg(missed.size() - listed);
    s.error(QStringLiteral("%1 of %2 missed polls (%3); check their wiring, power and addresses")
                .arg(missed.size())
                .arg(Counted(std::int64_t(devices.size()), "device", "devices"), names));
    return ExitNoAnswer;
}

} // namespace qndt::cli
