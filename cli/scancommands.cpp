// discover and scan: the scan windows' discovery pass and scan cycle, through
// the same engine, with statistics instead of coloured labels.
#include "clock.h"
#include "commands.h"
#include "devicehealth.h"
#include "healthreport.h"
#include "recordoptions.h"
#include "scanengine.h"

#include <QJsonArray>

#include <array>
#include <limits>
#include <map>

namespace qndt::cli {

namespace {

// Devices listed on one line of the human discovery list.
constexpr int AddressesALine = 16;

// Found flags the scan engine fills during discovery and reads on every cycle, with one slot per
// address of each kind, indexed by address minus one; confirm() zeroes a slot to drop a device.
struct FoundTables {
    std::array<std::int16_t, 64> stations {};
    std::array<std::int16_t, 16> dimmers {};
    std::array<std::int16_t, 8> motors {};
    std::array<std::int16_t, 16> relays {};
    std::array<std::int16_t, NetworkSlots> netPanels {};
    std::array<std::int16_t, NetworkSlots> netStations {};

    // The engine gets raw pointers into these arrays, so the tables must outlive the discovery and
    // every cycle that follows; both commands keep them on their own stack for the whole run.
    LocalFound local() { return {stations.data(), dimmers.data(), motors.data(), relays.data()}; }
    NetworkFound network() { return {netPanels.data(), netStations.data()}; }
    // Returns the slot holding a device's found flag. On a network scan Panel goes to netPanels
    // and any other kind to netStations; locally every kind but Dimmer, Motor and Relay falls to
    // stations.
    std::int16_t& flag(ScanKind scan, const DeviceId& id)
    {
        // Addresses come from the engine's slot + 1 in discover(), so this recovers the same slot:
        // address 1 is slot 0.
        const std::size_t slot = std::size_t(id.address - 1);
        if (scan == ScanKind::Network)
            return id.kind == DeviceKind::Panel ? netPanels[slot] : netStations[slot];
        switch (id.kind) {
        case DeviceKind::Dimmer: return dimmers[slot];
        case DeviceKind::Motor: return motors[slot];
        case DeviceKind::Relay: return relays[slot];
        default: return stations[slot];
        }
    }
};

// A device that answered, with the wall time at which its discovery probe finished.
struct Answered {
    DeviceId id;
    std::int64_t wallMs;
};

// The kinds a discovery probes, in its order.
std::vector<DeviceKind> kindsOf(ScanKind scan)
{
    // The order here is the order of the human list's lines, and so of its bus headings.
    if (scan == ScanKind::Local)
        return {DeviceKind::Station, DeviceKind::Dimmer, DeviceKind::Motor, DeviceKind::Relay};
    return {DeviceKind::Panel, DeviceKind::Station};
}

QString scanName(ScanKind scan)
{
    return scan == ScanKind::Local ? QStringLiteral("local") : QStringLiteral("network");
}

// What discover() gathers. answered and keys are parallel: entry i of each describes the same
// device, and confirm() keeps them so.
struct Discovery {
    std::vector<Answered> answered;  // confirmed once the discovery was over
    std::vector<RecordKey> keys;  // the same as installation record keys
    // Answered during the discovery, but not when asked again on a quiet line.
    std::vector<DeviceId> unconfirmed;
    // probed counts every finished probe, answered or not; probedOf tells humanDiscovery which
    // kinds were reached at all.
    int probed = 0;
    std::map<DeviceKind, int> probedOf;  // per kind
    // Used only in the interruption message, as the total that probed is measured against.
    int addresses = 0;      // the discovery's whole round
    bool interrupted = false;  // Ctrl-C cut it short
};

// Asks each address found once more on a quiet line; one that does not answer
// inside its window leaves the list and the scan.
void confirm(Session& s, FoundTables& found, Discovery& d)
{
    std::vector<Answered> confirmed;
    std::vector<RecordKey> keys;
    Confirmer confirmAnswer(s.mod);
    // One index walks answered and keys together, so the kept entries stay paired.
    for (std::size_t i = 0; i < d.answered.size(); ++i) {
        const DeviceId& id = d.answered[i].id;
        // On a break, the entries not yet asked leave the list without being counted as
        // unconfirmed.
        if (s.env.isInterrupted()) {
            // Only what was confirmed before Ctrl-C is listed.
            d.interrupted = true;
            break;
        }
        const bool ok = confirmAnswer(id.kind, std::int16_t(id.address));
        // A lost port returns before the lists are replaced, so d keeps the unconfirmed list; both
        // callers check portLost() next and stop.
        if (s.portLost())
            return;
        if (ok) {
            confirmed.push_back(d.answered[i]);
            keys.push_back(d.keys[i]);
            continue;
        }
        d.unconfirmed.push_back(id);
        // The flag is zeroed in the same table the cycles read.
        found.flag(s.args.scan, id) = 0;
    }
    d.answered = std::move(confirmed);
    d.keys = std::move(keys);
}

Discovery discover(Session& s, FoundTables& found)
{
    Discovery d;
    // The assignment makes d.interrupted hold the last answer the engine was given, so a Ctrl-C it
    // saw is remembered after it returns.
    auto stop = [&] { return d.interrupted = s.env.isInterrupted(); };
    // Called once per probe. The engine's slot is zero-based and the address is slot + 1: slot 0
    // is address 1. answered and keys grow together, keeping them parallel.
    auto done = [&](DeviceKind kind, RecordKind recordKind, int slot, bool ok) {
        ++d.probed;
        ++d.probedOf[kind];
        if (!ok)
            return;
        d.answered.push_back({{kind, slot + 1}, s.wallMs()});
        d.keys.push_back({recordKind, slot + 1});
    };
    if (s.args.scan == ScanKind::Local) {
        // The local round is the sum of each local kind's slot count.
        for (DeviceKind kind : LocalKinds)
            d.addresses += LocalSlots(kind);
        LocalHooks hooks;
        hooks.stop = stop;
        hooks.done = [&](DeviceKind kind, int slot, bool ok) {
            done(kind, RecordKindOf(kind, InstallationBus::Local), slot, ok);
        };
        LocalDiscover(s.mod, found.local(), hooks);
    } else {
        // Panels and stations each have NetworkSlots addresses.
        d.addresses = 2 * NetworkSlots;
        NetworkHooks hooks;
        hooks.stop = stop;
        // The engine's fourth argument is not used by discovery.
        hooks.done = [&](DeviceKind kind, int slot, bool ok, bool) {
            done(kind, RecordKindOf(kind, InstallationBus::Network), slot, ok);
        };
        NetworkDiscover(s.mod, found.network(), hooks);
    }
    // Confirmation runs only on a whole discovery with the port still open; a cut-short one keeps
    // its unconfirmed answers as they are.
    if (!d.interrupted && !s.portLost())
        confirm(s, found, d);
    return d;
}

QString interruptedDiscovery(const Discovery& d)
{
    // With 12 probed of 40, this reads "interrupted after probing 12 of 40 addresses; ...".
    return QStringLiteral("interrupted after probing %1 of %2 addresses; what answered until then is listed")
        .arg(d.probed)
        .arg(d.addresses);
}

// Names as "kind address", as the human list and the error line both show them.
QStringList unconfirmedNames(const Discovery& d)
{
    QStringList names;
    for (const DeviceId& id : d.unconfirmed)
        names << DeviceKindName(id.kind) + QLatin1Char(' ') + Hex2Text(id.address);
    return names;
}

// The human list's line for them; empty when every address was confirmed.
QString unconfirmedLine(const Discovery& d)
{
    if (d.unconfirmed.empty())
        return {};
    return QStringLiteral("Not listed, %1: %2\n")
        .arg(QLatin1String(UnconfirmedWords), unconfirmedNames(d).join(QStringLiteral(", ")));
}

// Kinds come in kindsOf order, and a bus heading is written each time DeviceBusName changes from
// the kind before, so kinds of one bus must stay next to each other in that order to share a
// heading.
QString humanDiscovery(ScanKind scan, const Discovery& d)
{
    const std::vector<Answered>& answered = d.answered;
    QString text;
    QString bus;
    int width = 0;
    // width is the longest kind name; each label is padded to width + 2 so the addresses of every
    // kind start in one column.
    for (DeviceKind kind : kindsOf(scan))
        width = std::max(width, int(DeviceKindName(kind).size()));
    for (DeviceKind kind : kindsOf(scan)) {
        if (DeviceBusName(kind) != bus) {
            bus = DeviceBusName(kind);
            text += bus + QLatin1Char('\n');
        }
        QStringList addresses;
        for (const Answered& a : answered)
            if (a.id.kind == kind)
                addresses << Hex2Text(a.id.address);
        const QString label = QStringLiteral("  ") + DeviceKindName(kind).leftJustified(width + 2);
        // A discovery cut short never reached the kinds after it.
        const bool reached = d.probedOf.count(kind) > 0;
        // A kind with no answers says "none" if it was probed, or "not probed" if the discovery
        // stopped before it.
        if (addresses.isEmpty())
            text += label + (reached ? QStringLiteral("none\n") : QStringLiteral("not probed\n"));
        // Addresses wrap every AddressesALine; continuation lines are indented with spaces as wide
        // as the label. With 20 addresses: 16 on the first line and 4 on the next.
        for (int i = 0; i < addresses.size(); i += AddressesALine)
            text += (i ? QString(label.size(), QLatin1Char(' ')) : label) +
                    addresses.mid(i, AddressesALine).join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    text += unconfirmedLine(d);
    text += Counted(std::int64_t(answered.size()), "device", "devices") + QStringLiteral(" answered.\n");
    return text;
}

QString nothingAnswered(ScanKind scan)
{
    return QStringLiteral("no device answered on the %1; check the cable to the interface, its power and the "
                          "port")
        .arg(scan == ScanKind::Local ? DeviceBusName(DeviceKind::Station)
                                     : QStringLiteral("panel bus or the device bus"));
}

// Declared ahead because unconfirmedJson uses it before its definition below.
QString kindKey(ScanKind scan, const DeviceId& id);

QJsonArray unconfirmedJson(ScanKind scan, const Discovery& d)
{
    QJsonArray rows;
    for (const DeviceId& id : d.unconfirmed)
        rows.append(QJsonObject {{QStringLiteral("bus"), DeviceBusName(id.kind)},
                                 {QStringLiteral("device"), DeviceKindName(id.kind)},
                                 {QStringLiteral("kind"), kindKey(scan, id)},
                                 {QStringLiteral("address"), Hex2Text(id.address)},
                                 {QStringLiteral("status"), QLatin1String(UnconfirmedWords)}});
    return rows;
}

// Addresses that answered only late or out of turn are no device the command
// can vouch for: said on standard error, with the status of a missed answer.
int reportUnconfirmed(Session& s, const Discovery& d)
{
    // With no unconfirmed addresses there is nothing to say and the status is ExitDone.
    if (d.unconfirmed.empty())
        return ExitDone;
    const QStringList names = unconfirmedNames(d);
    // The verb follows the count: one name takes "is", more take "are".
    s.error(QStringLiteral("%1 %2 and %3 not listed: %4; a device answering after its reply window does this "
                           "(check its turnaround and the line)")
                .arg(Counted(std::int64_t(names.size()), "address", "addresses"), QLatin1String(UnconfirmedWords),
                     names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), names.join(QStringLiteral(", "))));
    // Unconfirmed addresses end the run with ExitNoAnswer even when other devices answered.
    return ExitNoAnswer;
}

// The installation record's word for a device's kind: "motor", "network-station".
QString kindKey(ScanKind scan, const DeviceId& id)
{
    // The same device kind maps to a different record kind on each bus, so the scan kind chooses
    // the bus.
    return RecordKindKey(
        RecordKindOf(id.kind, scan == ScanKind::Local ? InstallationBus::Local : InstallationBus::Network));
}

QString deviceName(const DeviceId& id)
{
    return DeviceKindName(id.kind) + QLatin1Char(' ') + Hex2Text(id.address);
}

} // namespace

double MsValue(double us)
{
    // Rounds to whole microseconds before dividing: 2437.6 us gives 2.438 ms.
    return double(qRound64(us)) / 1000.0;
}

QJsonObject ReplyTimesJson(const HealthRecord& r)
{
    // Without a reply there are no times, so the object is empty rather than holding zeros.
    if (!r.replies)
        return {};
    return {{QStringLiteral("min"), MsValue(double(r.minUs))},
            {QStringLiteral("mean"), MsValue(r.meanUs())},
            {QStringLiteral("max"), MsValue(double(r.maxUs))}};
}

QString HealthSummary(const HealthRecord& r, const char* one, const char* many, const char* done,
                      const char* times)
{
    QString text = QStringLiteral("%1 %2, %3 answered, %4 failed, %5% loss")
                       .arg(Counted(r.polls, one, many), QLatin1String(done))
                       .arg(r.replies)
                       .arg(r.failures)
                       .arg(Percent(r.failureRate()));
    // Without a reply the times are left out and ", no reply" ends the line.
    if (!r.replies)
        return text + QStringLiteral(", no reply");
    return text + QStringLiteral(", %1 min/mean/max %2/%3/%4 ms")
                      .arg(QLatin1String(times), Ms(double(r.minUs)), Ms(r.meanUs()), Ms(double(r.maxUs)));
}

QString PingSummary(const HealthRecord& total)
{
    return HealthSummary(total, "poll", "polls", "sent", "reply");
}

QJsonObject SummaryJson(const HealthRecord& total)
{
    QJsonObject o {{QStringLiteral("polls"), double(total.polls)},
                   {QStringLiteral("answered"), double(total.replies)},
                   {QStringLiteral("failed"), double(total.failures)},
                   {QStringLiteral("failure_rate_percent"), Percent(total.failureRate()).toDouble()}};
    // reply_ms is null, not an empty object, when nothing answered.
    o.insert(QStringLiteral("reply_ms"), total.replies ? QJsonValue(ReplyTimesJson(total)) : QJsonValue());
    return o;
}

int RunDiscover(Session& s)
{
    RecordOptions record(s);
    // A non-zero status ends the command here, after the file was read and the save folder checked
    // but before anything is sent.
    if (const int status = record.prepare())
        return status;
    if (const int status = EnterTransactions(s))
        return status;
    FoundTables found;
    const Discovery d = discover(s, found);
    // A discovery cut short by a lost port would list devices as absent.
    if (s.portLost())
        return ExitPort;

    // One row per confirmed device, with the time its probe finished and the record's word for its
    // kind.
    Table t;
    t.columns = Columns({"time", "bus", "device", "address", "kind"});
    for (const Answered& a : d.answered)
        t.rows.push_back({isoUtcText(a.wallMs), DeviceBusName(a.id.kind), DeviceKindName(a.id.kind),
                          Hex2Text(a.id.address), kindKey(s.args.scan, a.id)});
    QJsonObject doc = s.document();
    doc.insert(QStringLiteral("scan"), scanName(s.args.scan));
    doc.insert(QStringLiteral("unconfirmed"), unconfirmedJson(s.args.scan, d));
    // The comparison's and the save's lines are appended below this list.
    QString human = humanDiscovery(s.args.scan, d);
    // A discovery cut short is no picture of the bus: neither held against a
    // record nor saved as one.
    const bool whole = !d.interrupted;
    // compare() comes first so human(), save() and addTo() all see the differences.
    if (whole) {
        record.compare(d.keys);
        human += record.human();
        record.save(d.keys, human, doc);
        record.addTo(doc);
    }
    // CSV is one table: with --expect, the differences.
    const bool csvDifferences = whole && record.expecting() && s.args.format == Format::Csv;
    Emit(s.out(), s.args.format, csvDifferences ? record.differencesTable() : t, human, doc,
         QStringLiteral("devices"));
    // Appended to the interruption and nothing-answered messages, so a --save user learns no file
    // came of the run.
    const QString unsaved = s.args.save.isEmpty() ? QString() : QStringLiteral("; no record was written");
    if (d.interrupted) {
        s.error(interruptedDiscovery(d) + unsaved);
        return ExitInterrupted;
    }
    // When some addresses answered only unconfirmed, this message is not given; the unconfirmed
    // report below speaks instead.
    if (d.answered.empty() && d.unconfirmed.empty()) {
        s.error(nothingAnswered(s.args.scan) + unsaved);
        return ExitNoAnswer;
    }
    // A save failure or a difference is returned here, and then the unconfirmed addresses are not
    // reported on standard error.
    const int recordStatus = record.finish();
    if (recordStatus != ExitDone)
        return recordStatus;
    return reportUnconfirmed(s, d);
}

int RunScan(Session& s)
{
    RecordOptions record(s);
    if (const int status = record.prepare())
        return status;
    if (const int status = EnterTransactions(s))
        return status;
    FoundTables found;
    const Discovery d = discover(s, found);
    // Only confirmed devices, in discovery order, which the human and JSON tables keep.
    ScanSet devices;
    for (const Answered& a : d.answered)
        devices.push_back(a.id);
    // Each device as it answered when last asked, as the windows hold it.
    RecordWatch last;
    // Each confirmed key starts marked as answering, so a device the cycles never reach still
    // counts as present in the comparison.
    for (const RecordKey& key : d.keys)
        last.heard(key, true);
    if (s.portLost())
        return ExitPort;
    // Nothing to poll: the unconfirmed report takes the place of the nothing-answered message, and
    // either way the status is ExitNoAnswer.
    if (devices.empty() && !d.interrupted) {
        if (d.unconfirmed.empty())
            s.error(nothingAnswered(s.args.scan));
        else
            reportUnconfirmed(s, d);
        return ExitNoAnswer;
    }

    Clock& clock = s.env.clock;
    DeviceHealth health;
    std::int64_t cycles = 0;
    const std::int64_t startUs = clock.nowUs();
    const std::int64_t startWallMs = s.wallMs();
    // Without --seconds the end time is the largest int64, so only --cycles, ScanCycleLimit,
    // Ctrl-C or a lost port stop the loop. --seconds 2.5 gives startUs + 2500000.
    const std::int64_t endUs = s.args.seconds ? startUs + qRound64(*s.args.seconds * 1e6)
                                              : std::numeric_limits<std::int64_t>::max();
    auto more = [&] {
        // ScanCycleLimit caps the cycles even when --cycles is not given.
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
            hooks.done = [&](DeviceKind kind, int slot, bool ok) {
                // Each poll's outcome goes both to the per-device health and to the record watch,
                // so the final comparison uses each device's last answer.
                health.record({kind, slot + 1}, ok, s.mod.LastReplyUs);
                last.heard({RecordKindOf(kind, InstallationBus::Local), slot + 1}, ok);
            };
            LocalCycle(s.mod, found.local(), hooks);
        } else {
            NetworkHooks hooks;
            hooks.done = [&](DeviceKind kind, int slot, bool ok, bool) {
                health.record({kind, slot + 1}, ok, s.mod.LastReplyUs);
                last.heard({RecordKindOf(kind, InstallationBus::Network), slot + 1}, ok);
            };
            NetworkCycle(s.mod, found.network(), hooks);
        }
        // As the windows' cycle timer: the next cycle begins one interval
        // after this one began, or at once if this one took longer.
        if (s.args.cycles && cycles >= *s.args.cycles)
            break;
        // The wait is capped at endUs, so a --seconds run ends when its time is up instead of
        // sleeping out a whole interval.
        const std::int64_t nextUs = std::min(tickUs + std::int64_t(ScanCycleIntervalMs) * 1000, endUs);
        if (clock.nowUs() < nextUs)
            clock.sleepUntil(nextUs);
    }
    // Measured from the first cycle's start, so the discovery's time is not counted.
    const double seconds = double(clock.nowUs() - startUs) / 1e6;
    const HealthRecord total = health.total();
    // The predicate keeps every key the watch holds; an interrupted discovery is never compared.
    if (!d.interrupted)
        record.compare(last.answering([](RecordKey) { return true; }));

    switch (s.args.format) {
    case Format::Human: {
        Table t;
        t.columns = {{QString(), QStringLiteral("DEVICE")},         {QString(), QStringLiteral("ADDRESS")},
                     {QString(), QStringLiteral("POLLS")},          {QString(), QStringLiteral("FAILED")},
                     {QString(), QStringLiteral("LOSS %")},         {QString(), QStringLiteral("REPLY MIN/MEAN/MAX MS")},
                     {QString(), QStringLiteral("STATUS")}};
        for (const DeviceId& id : devices) {
            const HealthRecord* r = health.find(id);
            // A device never polled, because the loop stopped before its first cycle, shows zero
            // counts, and HealthStatus gets null.
            const HealthRecord none;
            const HealthRecord& h = r ? *r : none;
            t.rows.push_back({DeviceKindName(id.kind), Hex2Text(id.address), double(h.polls), double(h.failures),
                              Percent(h.failureRate()),
                              h.replies ? QJsonValue(QStringLiteral("%1/%2/%3").arg(Ms(double(h.minUs)),
                                                                                     Ms(h.meanUs()),
                                                                                     Ms(double(h.maxUs))))
                                        : QJsonValue(),
                              HealthStatus(r)});
        }
        // Line one gives scan, port, device count, cycles and seconds; the table, unconfirmed
        // line, overall summary and record comparison follow.
        s.out() << QStringLiteral("%1 scan on %2: %3, %4 in %5 s\n")
                       .arg(s.args.scan == ScanKind::Local ? QStringLiteral("Local") : QStringLiteral("Network"),
                            s.port.display(), Counted(std::int64_t(devices.size()), "device", "devices"),
                            Counted(cycles, "cycle", "cycles"), QString::number(seconds, 'f', 1))
                << HumanTable(t) << unconfirmedLine(d) << PingSummary(total) << QLatin1Char('\n') << record.human();
        break;
    }
    case Format::Csv:
        // CSV is one table: with --expect, the differences.
        s.out() << (record.expecting() && !d.interrupted ? CsvTable(record.differencesTable())
                                                         : HealthReportCsv(devices, health, cycles, [&](const DeviceId& id) {
                                                               // The kind column uses the record's words, as
                                                               // discover's table does.
                                                               return kindKey(s.args.scan, id);
                                                           }));
        s.note(PingSummary(total));
        break;
    case Format::Json: {
        QJsonArray rows;
        for (const DeviceId& id : devices) {
            const HealthRecord* r = health.find(id);
            const HealthRecord none;
            const HealthRecord& h = r ? *r : none;
            QJsonObject row {{QStringLiteral("bus"), DeviceBusName(id.kind)},
                             {QStringLiteral("device"), DeviceKindName(id.kind)},
                             {QStringLiteral("address"), Hex2Text(id.address)},
                             {QStringLiteral("polls"), double(h.polls)},
                             {QStringLiteral("failed"), double(h.failures)},
                             {QStringLiteral("failure_rate_percent"), Percent(h.failureRate()).toDouble()},
                             {QStringLiteral("status"), HealthStatus(r)},
                             {QStringLiteral("kind"), kindKey(s.args.scan, id)}};
            QJsonObject times = ReplyTimesJson(h);
            // "last" sits beside min, mean and max only when the device replied.
            if (h.replies)
                times.insert(QStringLiteral("last"), MsValue(double(h.lastUs)));
            row.insert(QStringLiteral("reply_ms"), h.replies ? QJsonValue(times) : QJsonValue());
            rows.append(row);
        }
        QJsonObject doc = s.document();
        doc.insert(QStringLiteral("time"), isoUtcText(startWallMs));
        doc.insert(QStringLiteral("scan"), scanName(s.args.scan));
        doc.insert(QStringLiteral("cycles"), double(cycles));
        // Seconds to the millisecond: 12.34567 becomes 12.346.
        doc.insert(QStringLiteral("seconds"), double(qRound64(seconds * 1000)) / 1000);
        doc.insert(QStringLiteral("devices"), rows);
        doc.insert(QStringLiteral("unconfirmed"), unconfirmedJson(s.args.scan, d));
        doc.insert(QStringLiteral("summary"), SummaryJson(total));
        record.addTo(doc);
        s.out() << JsonText(doc);
        break;
    }
    }

    // Ctrl-C while nobody read standard output: the summary where it can be read.
    if (s.summaryAfterBlockedOutput(PingSummary(total)))
        return ExitInterrupted;
    // What was counted before the port went is shown; the polls it cut short are not.
    if (s.portLost())
        return ExitPort;
    // Nothing was polled, so the message says no scan cycle ran.
    if (d.interrupted) {
        s.error(interruptedDiscovery(d) + QStringLiteral("; no scan cycle ran"));
        return ExitInterrupted;
    }
    const int recordStatus = record.finish();
    // Called whatever happens next, so the unconfirmed addresses are always said on standard error
    // here.
    const int unconfirmedStatus = reportUnconfirmed(s, d);
    QStringList missed;
    for (const DeviceId& id : devices) {
        const HealthRecord* r = health.find(id);
        if (r && r->failures)
            missed << deviceName(id);
    }
    // With no missed polls the record's status wins over the unconfirmed one.
    if (missed.isEmpty())
        return recordStatus != ExitDone ? recordStatus : unconfirmedStatus;
    // At most five names are listed: seven missed gives five names and " and 2 more".
    const int listed = 5;
    QString names = QStringList(missed.mid(0, listed)).join(QStringLiteral(", "));
    if (missed.size() > listed)
        names += QStringLiteral(" and %1 more").arg(missed.size() - listed);
    // Reads like "2 of 9 devices missed polls (...)"; the count of devices comes from Counted.
    s.error(QStringLiteral("%1 of %2 missed polls (%3); check their wiring, power and addresses")
                .arg(missed.size())
                .arg(Counted(std::int64_t(devices.size()), "device", "devices"), names));
    return ExitNoAnswer;
}

} // namespace qndt::cli
