/*
 * Carries --expect and --save through a discover or scan run. prepare() reads and checks the
 * expected record and the save folder before any traffic. compare() stores the differences from
 * what answered, which the table, human and JSON views then present. save() writes a new record,
 * but a failure is only stored in saveError_ and saveStatus_ so that finish() can say it after the
 * results are out and turn it, or any difference, into the exit status.
 */
#include "recordoptions.h"

#include "commands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace qndt::cli {

namespace {
// What wrote a record the command line took.
const char* const CliTool = "qndt-cli, Norvel Quenta Diagnostic Tool Rev 1.21";
} // namespace

InstallationBus RecordOptions::bus() const
{
    // A network scan compares and writes network records; any other scan kind counts as the local
    // bus.
    return s_.args.scan == ScanKind::Network ? InstallationBus::Network : InstallationBus::Local;
}

int RecordOptions::prepare()
{
    if (!s_.args.expect.isEmpty()) {
        RecordRead read = ReadInstallationFile(s_.args.expect);
        // A Ctrl-C while reading ends the command here, before the bus.
        if (s_.env.isInterrupted()) {
            s_.error(QStringLiteral("interrupted while reading %1; nothing was sent")
                         .arg(Printable(QDir::toNativeSeparators(s_.args.expect))));
            return ExitInterrupted;
        }
        // The file's name and its text reach a terminal: no escapes of theirs pass.
        if (!read.record) {
            s_.error(Printable(read.error));
            return ExitUsage;
        }
        // A record taken on the other bus cannot be held against this scan; the message names the
        // option for the record's own bus.
        if (const std::optional<QString> problem = RecordBusProblem(*read.record, bus())) {
            s_.error(QStringLiteral("%1: %2 Use --%3.")
                         .arg(Printable(QDir::toNativeSeparators(s_.args.expect)), *problem,
                              InstallationBusKey(read.record->bus)));
            return ExitUsage;
        }
        expected_ = std::move(read.record);
    }
    if (!s_.args.save.isEmpty()) {
        // The folder checked is the one holding the path the file will be written to, so a bad
        // --save fails as a usage error before the scan rather than after it.
        const QFileInfo folder(QFileInfo(InstallationFilePath(s_.args.save)).absolutePath());
        if (!folder.isDir() || !folder.isWritable()) {
            s_.error(QStringLiteral("--save: cannot write into %1; choose a folder that exists and is yours")
                         .arg(QDir::toNativeSeparators(folder.filePath())));
            return ExitUsage;
        }
    }
    return ExitDone;
}

void RecordOptions::compare(const std::vector<RecordKey>& answering)
{
    // Without --expect, differences_ stays empty, so human() and addTo() add nothing and finish()
    // can only return ExitDone or a save failure.
    if (expected_)
        differences_ = CompareWithRecord(*expected_, answering);
}

Table RecordOptions::differencesTable() const
{
    Table t;
    // The people's names of the kinds, then the record's words for them.
    t.columns = Columns({"difference", "device", "address", "label", "answers_as", "kind", "answers_as_kind"});
    for (const RecordDifference& d : differences_) {
        // A missing device answered as nothing, so both "answers as" columns are null for it.
        const bool answers = d.what != DifferenceKind::Missing;
        t.rows.push_back({DifferenceKindText(d.what), RecordKindName(d.recorded), AddressText(d.address),
                          d.label.isEmpty() ? QJsonValue() : QJsonValue(d.label),
                          answers ? QJsonValue(RecordKindName(d.found)) : QJsonValue(), RecordKindKey(d.recorded),
                          answers ? QJsonValue(RecordKindKey(d.found)) : QJsonValue()});
    }
    return t;
}

QString RecordOptions::human() const
{
    if (!expected_)
        return {};
    const QString head = QStringLiteral("Against %1 (%2 recorded): ")
                             .arg(Printable(s_.args.expect))
                             .arg(expected_->devices.size());
    if (differences_.empty())
        return head + QStringLiteral("no differences.\n");
    Table t = differencesTable();
    // A person reads the names; the record's words are for scripts.
    constexpr std::size_t HumanColumns = 5;
    // Cuts kind and answers_as_kind, keeping difference, device, address, label and answers_as.
    t.columns.resize(HumanColumns);
    for (auto& row : t.rows) {
        row.resize(HumanColumns);
        // Labels may hold line breaks, which a table line may not, and
        // terminal escapes, which a terminal would obey.
        row[3] = row[3].isString() ? QJsonValue(Printable(row[3].toString().simplified())) : row[3];
    }
    return head + (differences_.size() == 1 ? QStringLiteral("1 difference\n")
                                            : QStringLiteral("%1 differences\n").arg(differences_.size())) +
           HumanTable(t);
}

void RecordOptions::addTo(QJsonObject& doc) const
{
    if (!expected_)
        return;
    // The path goes into JSON as typed; only the human text passes it through Printable.
    doc.insert(QStringLiteral("expected"),
               QJsonObject {{QStringLiteral("record"), s_.args.expect},
                            {QStringLiteral("recorded"), double(expected_->devices.size())},
                            {QStringLiteral("differences"), JsonRows(differencesTable())}});
}

void RecordOptions::save(const std::vector<RecordKey>& answering, QString& human, QJsonObject& doc)
{
    // Nothing answering is no record; the command says so.
    if (s_.args.save.isEmpty() || answering.empty())
        return;
    // The expected record, when there is one, is passed along so its labels can be carried into
    // the new record.
    InstallationRecord record = RecordOfAnswering(bus(), answering, expected_ ? &*expected_ : nullptr);
    // The record's time is the session's wall clock at the moment of saving, not at the start of
    // the scan.
    record.taken = QDateTime::fromMSecsSinceEpoch(s_.wallMs());
    record.tool = QLatin1String(CliTool);
    record.port = s_.port.display();
    const QString path = InstallationFilePath(s_.args.save);
    const FileResult written = WriteInstallationFile(systemFiles(), path, record);
    // On failure human and doc get no saved line; the message waits in saveError_ until finish().
    if (!written.ok()) {
        saveError_ = Printable(written.message());
        saveStatus_ = ExitFile;
        return;
    }
    human += QStringLiteral("Installation record written to %1 (%2 devices); add labels by hand if you like.\n")
                 .arg(Printable(path))
                 .arg(record.devices.size());
    doc.insert(QStringLiteral("saved"), path);
}

int RecordOptions::finish() const
{
    // A failed save outranks differences: its status is returned even when the record also
    // differed.
    if (!saveError_.isEmpty()) {
        s_.error(saveError_);
        return saveStatus_;
    }
    // Any difference at all gives ExitNoAnswer, so a script can tell a changed installation from a
    // matching one.
    return differences_.empty() ? ExitDone : ExitNoAnswer;
}

} // namespace qndt::cli
