/*
 * Builds the commissioning report from a scan's device list and their health records, as an HTML
 * page and as CSV text, and writes both. The page has a header list, then any unconfirmed devices,
 * the record line, the worst devices or a sentence saying why there are none, the record section,
 * and one table per bus. The CSV has the same devices as rows, in the same bus order.
 * ReportFilesFor derives both file names from one chosen name, and WriteHealthReport hands both
 * texts over together. HealthStatus, hex2, ms and noFailuresText are shared, so the two formats
 * word things alike.
 */
#include "healthreport.h"

#include "csv.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace qndt {

namespace {

// How many devices the worst list keeps once it is sorted.
constexpr std::size_t WorstListed = 5;

QString hex2(int address)
{
    // Masks to one byte and pads to two upper-case digits: 10 gives "0A", and 300 gives "2C".
    return QStringLiteral("%1").arg(address & 255, 2, 16, QLatin1Char('0')).toUpper();
}

// Style class of a row by its status.
QString rowClass(const HealthRecord* r)
{
    // The same four cases as HealthStatus, as class names; Style colours the last cell of ok,
    // errors, dead and idle rows.
    if (!r || r->polls == 0)
        return QStringLiteral("idle");
    if (r->replies == 0)
        return QStringLiteral("dead");
    return r->failures ? QStringLiteral("errors") : QStringLiteral("ok");
}

// One decimal: 6,800 us gives "6.8".
QString ms(std::int64_t us) { return QString::number(double(us) / 1000.0, 'f', 1); }

// The devices of one bus, in the order the scan holds them.
std::vector<DeviceId> devicesOnBus(const ScanSet& devices, bool panelBus)
{
    std::vector<DeviceId> onBus;
    for (const DeviceId& id : devices)
        if ((id.kind == DeviceKind::Panel) == panelBus)
            onBus.push_back(id);
    return onBus;
}

struct Row {
    DeviceId id;
    const HealthRecord* r;
};

// Worst first: most failures for each poll, then slowest replies.
std::vector<Row> worst(const ScanSet& devices, const DeviceHealth& health)
{
    std::vector<Row> rows;
    for (const DeviceId& id : devices) {
        const HealthRecord* r = health.find(id);
        // Only devices with at least one failure enter, so a scan without failures leaves this
        // empty and the caller shows noFailuresText instead.
        if (r && r->failures > 0)
            rows.push_back({id, r});
    }
    // A device failing 1 of 10 polls (10 %) ranks above one failing 3 of 100 (3 %). Equal rates
    // fall back to the higher mean reply, and stable_sort keeps the scan order for full ties.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.r->failureRate() != b.r->failureRate())
            return a.r->failureRate() > b.r->failureRate();
        return a.r->meanUs() > b.r->meanUs();
    });
    // Truncated only after sorting, so the five kept are the worst five.
    if (rows.size() > WorstListed)
        rows.resize(WorstListed);
    return rows;
}

QString rowCells(const DeviceId& id, const HealthRecord* r)
{
    // cls is the readable status for the last cell, while rowClass gives the style class of the
    // row.
    const QString cls = HealthStatus(r);
    QString html = QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td>")
                       .arg(rowClass(r), DeviceKindName(id.kind), hex2(id.address));
    // An idle row spans the five figure columns with one empty cell but keeps its status, so it
    // still lines up under the eight headings.
    if (!r || r->polls == 0)
        return html + QStringLiteral("<td colspan=\"5\"></td><td>%1</td></tr>\n").arg(cls);
    // A field width of 0 with 'f' and 2 gives two decimals: 3 failures in 400 polls show as 0.75
    // %.
    html += QStringLiteral("<td>%1</td><td>%2</td><td>%3 %</td>")
                .arg(r->polls)
                .arg(r->failures)
                .arg(100.0 * r->failureRate(), 0, 'f', 2);
    // Without replies, the last-reply and min/mean/max cells are left empty rather than showing
    // zeros.
    if (r->replies)
        html += QStringLiteral("<td>%1</td><td>%2 / %3 / %4</td>").arg(ms(r->lastUs), ms(r->minUs),
                                                                        QString::number(r->meanUs() / 1000.0, 'f', 1),
                                                                        ms(r->maxUs));
    else
        html += QStringLiteral("<td></td><td></td>");
    return html + QStringLiteral("<td>%1</td></tr>\n").arg(cls);
}

QString cyclesText(std::int64_t cycles, const QLocale& locale)
{
    // One cycle gets the singular wording; 0 and every other count use the plural with a
    // locale-formatted number.
    return cycles == 1 ? QStringLiteral("its one cycle")
                       : QStringLiteral("its %1 cycles").arg(locale.toString(qlonglong(cycles)));
}

// What stands in place of the worst devices when none failed a poll: never
// that every device answered when there was none, or none was polled.
QString noFailuresText(const ScanSet& devices, const DeviceHealth& health, std::int64_t cycles, const QLocale& locale)
{
    // An empty scan is explained whether or not cycles ran, so an empty report never reads as
    // every device answering.
    if (devices.empty())
        return cycles == 0 ? QStringLiteral("No device answered: there was no device in the scan, and no cycle ran.")
                           : QStringLiteral("No device answered: there was no device in the scan, so %1 polled nothing.")
                                 .arg(cyclesText(cycles, locale));
    std::size_t unpolled = 0;
    for (const DeviceId& id : devices) {
        const HealthRecord* r = health.find(id);
        // The bool adds 0 or 1: it counts devices with no record or with no polls.
        unpolled += !r || r->polls == 0;
    }
    // Checked before the other cases, so a scan where nothing was polled is not worded as "every
    // device polled answered".
    if (unpolled == devices.size())
        return QStringLiteral("No device in the scan has been polled.");
    if (unpolled == 1)
        return QStringLiteral("Every device polled answered every poll; one device in the scan was not polled.");
    if (unpolled > 1)
        return QStringLiteral("Every device polled answered every poll; %1 devices in the scan were not polled.")
            .arg(locale.toString(qulonglong(unpolled)));
    // Reached only when every device was polled; since the caller found no failures, every poll
    // was answered.
    return QStringLiteral("Every device in the scan answered every poll.");
}

// Embedded so that the page is self-contained. The tr classes match rowClass, the p.record classes
// match recordLine, and the table.differences and table.recorded rules match differenceClass and
// recordedState. .bus puts a page break before each bus section.
const char* Style = R"(
body { font-family: sans-serif; font-size: 10pt; margin: 1.5em; color: #000; }
h1 { font-size: 15pt; margin: 0 0 .3em 0; }
h2 { font-size: 12pt; margin: 1.2em 0 .4em 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #999; padding: 1px 6px; text-align: right; }
th { background: #e0e0e0; }
td:nth-child(1), th:nth-child(1) { text-align: left; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0 1em; margin: 0; }
dt { font-weight: bold; }
dd { margin: 0; }
tr.ok td:last-child { color: #070; }
tr.errors td:last-child { color: #a60; }
tr.dead td:last-child { color: #c00; font-weight: bold; }
tr.idle td:last-child { color: #666; }
p.record { font-weight: bold; }
p.record.ok { color: #070; }
p.record.differs { color: #c00; }
h3 { font-size: 10pt; margin: .8em 0 .3em 0; }
table.differences td:first-child, table.recorded tr.missing td:last-child, table.recorded tr.wrong td:last-child
  { color: #c00; font-weight: bold; }
table.differences td:nth-child(4), table.recorded td:nth-child(3), table.recorded td:last-child { text-align: left; }
.bus { break-before: page; }
@media print { body { margin: 0; font-size: 8pt; } .bus { break-before: page; } .bus:first-of-type { break-before: auto; } }
)";

QString differenceCount(std::size_t n)
{
    // Singular for one, and the count with the plural for any other number.
    return n == 1 ? QStringLiteral("1 difference") : QStringLiteral("%1 differences").arg(n);
}

// The line at the top: whether the buses matched the record.
QString recordLine(const RecordComparison& c)
{
    // The record's file name is escaped because it is placed inside markup.
    const QString name = c.name.toHtmlEscaped();
    if (c.differences.empty())
        return QStringLiteral("<p class=\"record ok\">No differences from the installation record %1: every "
                              "recorded device answers as recorded, and nothing else answers.</p>\n")
            .arg(name);
    return QStringLiteral("<p class=\"record differs\">%1 from the installation record %2; see \u201cAgainst the "
                          "installation record\u201d.</p>\n")
        .arg(differenceCount(c.differences.size()), name);
}

// What became of one recorded device, and its row's style class.
std::pair<QString, QString> recordedState(const RecordComparison& c, const RecordDevice& d)
{
    for (const RecordDifference& diff : c.differences) {
        // Unexpected differences concern devices outside the record, so they never describe a
        // recorded device. A match needs the same recorded kind and address.
        if (diff.what == DifferenceKind::Unexpected || diff.recorded != d.kind || diff.address != d.address)
            continue;
        if (diff.what == DifferenceKind::Missing)
            return {QStringLiteral("missing"), QStringLiteral("missing")};
        // Any other matching difference is a wrong kind. It names, in lower case, the kind found
        // answering at that address.
        return {RecordKindName(diff.found).toLower() + QStringLiteral(" answers instead"), QStringLiteral("wrong")};
    }
    // No difference names this device, so it answered as recorded.
    return {QStringLiteral("answers"), QStringLiteral("ok")};
}

QString differenceClass(DifferenceKind what)
{
    switch (what) {
    case DifferenceKind::Missing: return QStringLiteral("missing");
    case DifferenceKind::WrongKind: return QStringLiteral("wrong");
    // Unexpected, and any value outside the enumerators, reaches the shared return below.
    case DifferenceKind::Unexpected: break;
    }
    return QStringLiteral("unexpected");
}

// Differences first, then every recorded device with its label.
QString recordSection(const RecordComparison& c)
{
    const QLocale locale;
    const InstallationRecord& r = c.record;
    QString html = QStringLiteral("<section class=\"record\"><h2>Against the installation record</h2>\n<dl>\n");
    // An empty value drops its row, so a record without a port or a valid time shows no blank
    // entry. Values are escaped; terms are fixed text.
    auto item = [&](const QString& term, const QString& value) {
        if (!value.isEmpty())
            html += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n").arg(term, value.toHtmlEscaped());
    };
    item(QStringLiteral("Record"), c.name);
    item(QStringLiteral("Of the"), InstallationBusName(r.bus));
    // An invalid time becomes an empty string, so the item leaves out the "Taken" row.
    item(QStringLiteral("Taken"), r.taken.isValid() ? locale.toString(r.taken, QLocale::LongFormat) : QString());
    item(QStringLiteral("Taken with"), r.tool);
    item(QStringLiteral("Taken on port"), r.port);
    item(QStringLiteral("Devices recorded"), locale.toString(qulonglong(r.devices.size())));
    html += QStringLiteral("</dl>\n<h3>Differences</h3>\n");
    if (c.differences.empty()) {
        html += QStringLiteral("<p>None: every recorded device answers as recorded, and nothing else answers.</p>\n");
    } else {
        html += QStringLiteral("<table class=\"differences\">\n<tr><th>Difference</th><th>Device</th>"
                               "<th>Address</th><th>Label</th><th>Answers as</th></tr>\n");
        for (const RecordDifference& d : c.differences)
            html += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>\n")
                        .arg(differenceClass(d.what), DifferenceKindText(d.what), RecordKindName(d.recorded),
                             AddressText(d.address), d.label.toHtmlEscaped(),
                             d.what == DifferenceKind::Missing ? QStringLiteral("nothing") : RecordKindName(d.found));
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("<h3>Recorded devices</h3>\n");
    // Returns early but still closes the section.
    if (r.devices.empty())
        return html + QStringLiteral("<p>The record lists no device.</p>\n</section>\n");
    html += QStringLiteral("<table class=\"recorded\">\n<tr><th>Device</th><th>Address</th><th>Label</th>"
                           "<th>Found</th></tr>\n");
    for (const RecordDevice& d : r.devices) {
        // The state text fills the last cell, and cls styles the row.
        const auto [state, cls] = recordedState(c, d);
        html += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                    .arg(cls, RecordKindName(d.kind), AddressText(d.address), d.label.toHtmlEscaped(), state);
    }
    return html + QStringLiteral("</table>\n</section>\n");
}

} // namespace

QString HealthStatus(const HealthRecord* r)
{
    // The wording of these cases matches rowClass's classes one for one.
    if (!r || r->polls == 0)
        return QStringLiteral("not polled");
    if (r->replies == 0)
        return QStringLiteral("never answered");
    return r->failures ? QStringLiteral("errors") : QStringLiteral("ok");
}

QString HealthReportHtml(const ReportInfo& info, const ScanSet& devices, const DeviceHealth& health)
{
    const QLocale locale;
    QString html;
    // The page is built as one string in reading order. Values taken from info are escaped before
    // they go into markup.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n");
    html += QStringLiteral("<title>%1 report %2</title>\n")
                .arg(info.tool.toHtmlEscaped(), info.written.toString(Qt::ISODate).toHtmlEscaped());
    html += QStringLiteral("<style>%1</style></head><body>\n").arg(QLatin1String(Style));
    html += QStringLiteral("<h1>%1 report</h1>\n<dl>\n").arg(info.tool.toHtmlEscaped());
    // Unlike recordSection's item, this keeps empty values, so all five header rows appear.
    auto item = [&](const QString& term, const QString& value) {
        html += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n").arg(term, value.toHtmlEscaped());
    };
    item(QStringLiteral("Written"), locale.toString(info.written, QLocale::LongFormat));
    item(QStringLiteral("Port"), info.port);
    item(QStringLiteral("Tool"), info.version);
    item(QStringLiteral("Cycles run"), locale.toString(qlonglong(info.cycles)));
    item(QStringLiteral("Devices in the scan"), locale.toString(qulonglong(devices.size())));
    html += QStringLiteral("</dl>\n");
    // Unconfirmed devices are named in one sentence as kind, a space and the two-digit address,
    // never in the tables.
    if (!info.unconfirmed.empty()) {
        QStringList names;
        for (const DeviceId& id : info.unconfirmed)
            names << DeviceKindName(id.kind) + QLatin1Char(' ') + hex2(id.address);
        html += QStringLiteral("<p class=\"unconfirmed\">Not listed, %1 when asked again: %2.</p>\n")
                    .arg(QLatin1String(UnconfirmedWords), names.join(QStringLiteral(", ")).toHtmlEscaped());
    }
    // The record verdict sits near the top, ahead of the worst devices; the full comparison
    // follows them.
    if (info.against)
        html += recordLine(*info.against);
    html += QStringLiteral("<h2>Worst devices</h2>\n");
    const std::vector<Row> bad = worst(devices, health);
    if (bad.empty()) {
        // The no-failures sentence explains an empty worst list, including an empty scan or one
        // where nothing was polled.
        html += QStringLiteral("<p>%1</p>\n").arg(noFailuresText(devices, health, info.cycles, locale).toHtmlEscaped());
    } else {
        html += QStringLiteral("<ol>\n");
        for (const Row& row : bad)
            html += QStringLiteral("<li>%1 %2 (%3): %4</li>\n")
                        .arg(DeviceKindName(row.id.kind), hex2(row.id.address), DeviceBusName(row.id.kind),
                             health.summary(row.id).toHtmlEscaped());
        html += QStringLiteral("</ol>\n");
    }

    if (info.against)
        html += recordSection(*info.against);

    // One section, and one printed page, per bus.
    for (const bool panelBus : {false, true}) {
        const std::vector<DeviceId> onBus = devicesOnBus(devices, panelBus);
        // A bus with no device in the scan gets no section at all.
        if (onBus.empty())
            continue;
        html += QStringLiteral("<section class=\"bus\"><h2>%1</h2>\n<table>\n")
                    .arg(DeviceBusName(panelBus ? DeviceKind::Panel : DeviceKind::Station));
        html += QStringLiteral("<tr><th>Device</th><th>Address</th><th>Polls</th><th>Failed</th><th>Failure rate</th>"
                               "<th>Last reply ms</th><th>Min / mean / max ms</th><th>Status</th></tr>\n");
        for (const DeviceId& id : onBus)
            html += rowCells(id, health.find(id));
        html += QStringLiteral("</table></section>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

QString HealthReportCsv(const ScanSet& devices, const DeviceHealth& health, std::int64_t cycles,
                        const std::function<QString(const DeviceId&)>& kindKey)
{
    // Eleven columns, plus "kind" as a twelfth when kindKey is given.
    QStringList header {QStringLiteral("bus"), QStringLiteral("device"), QStringLiteral("address"),
                        QStringLiteral("polls"), QStringLiteral("failed"), QStringLiteral("failure_rate_percent"),
                        QStringLiteral("last_ms"), QStringLiteral("min_ms"), QStringLiteral("mean_ms"),
                        QStringLiteral("max_ms"), QStringLiteral("status")};
    if (kindKey)
        header << QStringLiteral("kind");
    QString csv = csvTextRow(header);
    // The buses in the order of the page's sections.
    std::vector<DeviceId> ordered = devicesOnBus(devices, false);
    const std::vector<DeviceId> panels = devicesOnBus(devices, true);
    // Device-bus rows first, then panel rows, matching the page's sections.
    ordered.insert(ordered.end(), panels.begin(), panels.end());
    for (const DeviceId& id : ordered) {
        const HealthRecord* r = health.find(id);
        // Text cells go through csvText and figures through csvNumber.
        QStringList cells {csvText(DeviceBusName(id.kind)), csvText(DeviceKindName(id.kind)), csvText(hex2(id.address))};
        QStringList numbers;
        // Both branches put seven figures after the three text cells, so each row keeps the
        // header's columns. An unpolled device gets 0 polls, 0 failed and five empty cells.
        if (r && r->polls) {
            numbers << QString::number(r->polls) << QString::number(r->failures)
                    << QString::number(100.0 * r->failureRate(), 'f', 2);
            if (r->replies)
                numbers << ms(r->lastUs) << ms(r->minUs) << QString::number(r->meanUs() / 1000.0, 'f', 1) << ms(r->maxUs);
            else
                numbers << QString() << QString() << QString() << QString();
        } else {
            numbers << QStringLiteral("0") << QStringLiteral("0") << QString() << QString() << QString() << QString()
                    << QString();
        }
        for (const QString& n : numbers)
            cells << csvNumber(n);
        cells << csvText(HealthStatus(r));
        if (kindKey)
            cells << csvText(kindKey(id));
        csv += csvRow(cells);
    }
    // A table of nothing would read as a clean bill: one row says what happened.
    if (devices.empty()) {
        // Ten empty cells place the explanation in the eleventh column, status.
        QStringList cells(10, QString());
        // Uses the C locale rather than the user's, so the number in the sentence is not written
        // with the user's grouping marks.
        cells << csvText(noFailuresText(devices, health, cycles, QLocale::c()));
        csv += csvRow(cells);
    }
    return csv;
}

ReportFiles ReportFilesFor(const QString& chosen)
{
    // Whatever extension was typed (site.html, site.csv, site.txt), the name
    // before it is the report's; a dot inside a name ("plant 3.5") stays.
    static const QRegularExpression extension(QStringLiteral("^[A-Za-z][A-Za-z0-9]{0,4}$"));
    const QFileInfo fi(chosen);
    QString base = fi.fileName();
    // "site.html" and "site.txt" both give "site". "plant 3.5" has the suffix "5", which does not
    // start with a letter, so the whole name stays. ".csv" has an empty base name and is kept
    // whole.
    if (extension.match(fi.suffix()).hasMatch() && !fi.completeBaseName().isEmpty())
        base = fi.completeBaseName();
    // The base is rejoined with the chosen folder, so both files land next to each other where the
    // user pointed.
    const QString stem = QDir(fi.path()).filePath(base);
    return {stem + QStringLiteral(".html"), stem + QStringLiteral(".csv")};
}

FileResult WriteHealthReport(FileSystem& fs, const ReportFiles& files, const ReportInfo& info, const ScanSet& devices,
                             const DeviceHealth& health)
{
    // Both texts are built first and handed over in one call, so writeFilesWhole gets both files
    // at once. The CSV here has no kind column.
    return writeFilesWhole(fs, {{files.html, HealthReportHtml(info, devices, health).toUtf8()},
                                {files.csv, HealthReportCsv(devices, health, info.cycles).toUtf8()}});
}

} // namespace qndt
