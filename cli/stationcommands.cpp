// station and configure: what the station test windows do, once, without a
// face to draw.
#include "commands.h"
#include "hexcodec.h"
#include "stationtypes.h"

namespace qndt::cli {

namespace {

namespace st = stationtypes;

// The test windows poll with every pilot off until the technician lights one.
constexpr std::int16_t PilotsOff = 0;
// The windows stop polling this long before and after a configuration.
constexpr int ConfigurePauseMs = 500;

// Gives the family name for JSON and tables: 'g3' with --g3, otherwise 'standard'.
QString family(const Args& a)
{
    return a.g3 ? QStringLiteral("g3") : QStringLiteral("standard");
}

// "1 3 8": the inputs whose bits are set.
QString inputsOf(int byte)
{
    // Bit k maps to input k+1, lowest bit first. For example, 0x12 (bits 1 and 4) gives "2 5", and
    // 0 gives an empty string, which humanStation shows as "none".
    QStringList on;
    for (int k = 0; k < 8; ++k)
        if (byte & (1 << k))
            on << QString::number(k + 1);
    return on.join(QLatin1Char(' '));
}

// Holds one status poll's result, plus the type query's result for the station's own address. Zone
// entries never get typeRead set, and the input and level fields stay 0 when answered is false.
struct Polled {
    int node = 0;
    bool zone = false;
    bool answered = false;
    std::int64_t wallMs = 0;
    int inputs = 0;
    int level02 = 0;
    int level30 = 0;
    // The station's own type, when read.
    bool typeRead = false;
    int typeCode = 0;
    int revision = 0;
    QString caption;
};

Polled poll(Session& s, int node, bool zone)
{
    Polled p;
    // Only the displayed node is masked to one byte; the poll itself gets node as passed.
    p.node = node & 255;
    p.zone = zone;
    p.answered = s.mod.QNComPXSts(std::int16_t(node), PilotsOff);
    // The time is taken after the poll returns, whether or not the station answered.
    p.wallMs = s.wallMs();
    if (p.answered) {
        // The module's PX fields are read only after a poll that answered, and each is cut to its
        // low byte.
        p.inputs = s.mod.PXInputs & 255;
        p.level02 = s.mod.PXLevel02 & 255;
        p.level30 = s.mod.PXLevel30 & 255;
    }
    return p;
}

// Strips a leading, case-sensitive "Configure ", so "Configure 6 Button" becomes "6 Button". Any
// other entry comes back unchanged.
QString withoutConfigure(const QString& entry)
{
    const QString prefix = QStringLiteral("Configure ");
    return entry.startsWith(prefix) ? entry.mid(prefix.size()) : entry;
}

// A type in words, as configure's list names it ("6 Button", "KVR-5 Zone").
QString typeName(bool g3, int code)
{
    // A G3 code is looked up directly, and an unknown code yields the words "an invalid type".
    if (g3) {
        const st::G3Type* t = st::G3TypeInfo(code);
        return t ? QLatin1String(t->listEntry) : QStringLiteral("an invalid type");
    }
    const QStringList& list = st::StandardConfigList();
    // A standard code matches the list entry whose configuration digit equals the code's single
    // hex digit from Hex1.
    for (int i = 0; i < list.size(); ++i)
        if (st::StandardConfigDigit(i) == Hex1(code).at(0))
            return withoutConfigure(list.at(i));
    // Types no one configures: the window's caption without its "Type:" and "Rev:".
    const std::optional<QString> caption = st::StandardCaption(code * 16);
    // StandardCaption is asked with the code moved into the high half of the byte, so code 0xA is
    // looked up as 0xA0.
    if (!caption)
        return QStringLiteral("type %1, which has no name").arg(QLatin1String(Hex1(code)));
    // Keeps the text after the first space and before "  Rev:", so a caption shaped "Type: NAME
    // Rev: R" yields "NAME". With no space, indexOf gives -1, and the whole caption is kept up to
    // "  Rev:".
    return caption->mid(caption->indexOf(QLatin1Char(' ')) + 1).section(QStringLiteral("  Rev:"), 0, 0);
}

// The type query of the station's family.
bool readType(Session& s, Polled& p)
{
    // A G3 station is asked at p.node, and its type and revision are reply bytes 2 and 4. The
    // standard query takes no address and returns one type byte, which StandardTypeCode and
    // StandardRevision split.
    if (s.args.g3) {
        if (!s.mod.QNComPXType(std::int16_t(p.node)))
            return false;
        p.typeCode = ByteAt(s.mod.QNReply, 2);
        p.revision = ByteAt(s.mod.QNReply, 4);
    } else {
        if (!s.mod.QNComPXType())
            return false;
        const int typeByte = s.mod.PXInputs & 255;
        p.typeCode = st::StandardTypeCode(typeByte);
        p.revision = st::StandardRevision(typeByte);
    }
    // The caption and typeRead are set only after a query that succeeded, so a failed query leaves
    // p as the poll left it.
    p.caption = typeName(s.args.g3, p.typeCode);
    p.typeRead = true;
    return true;
}

// A G3 station's bytes in two digits; a standard station's type byte in its two halves.
QString typeCodeText(const Args& a, int code)
{
    return a.g3 ? Hex2Text(code) : QString::fromLatin1(Hex1(code));
}

// Builds one row per polled address in the header's column order. The first four columns are
// always filled. The next four are null when the poll went unanswered, and the last three are null
// unless the type was read, so every row has all eleven columns.
Table stationTable(const Args& a, const std::vector<Polled>& polled)
{
    Table t;
    t.columns = Columns({"time", "node", "role", "answered", "input_byte", "inputs", "level_2s", "level_30s",
                         "type_code", "revision", "type"});
    for (const Polled& p : polled) {
        std::vector<QJsonValue> row {isoUtcText(p.wallMs), Hex2Text(p.node),
                                     p.zone ? QStringLiteral("zone") : QStringLiteral("station"), p.answered};
        if (p.answered)
            row.insert(row.end(), {Hex2Text(p.inputs), inputsOf(p.inputs), p.level02, p.level30});
        else
            row.insert(row.end(), {QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()});
        if (p.typeRead)
            row.insert(row.end(), {typeCodeText(a, p.typeCode), typeCodeText(a, p.revision), p.caption});
        else
            row.insert(row.end(), {QJsonValue(), QJsonValue(), QJsonValue()});
        t.rows.push_back(row);
    }
    return t;
}

// A station entry gets a heading and a Type line, then Inputs and both levels. A zone entry adds
// only a single "Zone NN" line under the station listed before it. An unanswered station stops
// after its Status line, while an unanswered zone still gets a line saying no reply came.
QString humanStation(const Args& a, const std::vector<Polled>& polled)
{
    QString text;
    auto line = [&](const QString& label, const QString& value) {
        // Labels are padded to 12 characters after a two-space indent, so the values line up in
        // one column.
        text += QStringLiteral("  ") + label.leftJustified(12) + value + QLatin1Char('\n');
    };
    for (const Polled& p : polled) {
        if (!p.zone) {
            text += QStringLiteral("Station %1, %2\n")
                        .arg(Hex2Text(p.node), a.g3 ? QStringLiteral("G3") : QStringLiteral("standard"));
            if (!p.answered) {
                line(QStringLiteral("Status"), QStringLiteral("no reply to the status poll"));
                continue;
            }
            line(QStringLiteral("Type"), p.typeRead ? QStringLiteral("%1 (code %2, revision %3)")
                                                          .arg(p.caption, typeCodeText(a, p.typeCode),
                                                               typeCodeText(a, p.revision))
                                                    : QStringLiteral("no reply to the type request"));
        }
        const QString inputs = p.answered ? QStringLiteral("%1 (byte %2)")
                                                .arg(p.inputs ? inputsOf(p.inputs) : QStringLiteral("none"),
                                                     Hex2Text(p.inputs))
                                          : QStringLiteral("no reply to the status poll");
        if (p.zone) {
            line(QStringLiteral("Zone %1").arg(Hex2Text(p.node)), QStringLiteral("inputs ") + inputs);
            continue;
        }
        line(QStringLiteral("Inputs"), inputs);
        line(QStringLiteral("Level 2 s"), QString::number(p.level02));
        line(QStringLiteral("Level 30 s"), QString::number(p.level30));
    }
    return text;
}

// listIndex is the position in the family's list, and it is the number the configuration call
// sends.
struct ChosenType {
    int listIndex = -1;
    QString code;  // as the frame carries it
    QString name;
};

// --type as a code or a list entry (standard entries with or without
// "Configure "), any case.
std::optional<ChosenType> chooseType(const Args& a)
{
    // Whitespace around --type is ignored. The search returns the first entry whose name or code
    // matches, so a duplicate resolves to the lower index.
    const QString wanted = a.type.trimmed();
    if (a.g3) {
        const auto& list = st::G3TypeList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QString code = QString::fromLatin1(st::G3ConfigCode(int(i)));
            const QString name = QString::fromLatin1(list[i].listEntry);
            if (wanted.compare(name, Qt::CaseInsensitive) == 0 || wanted.compare(code, Qt::CaseInsensitive) == 0)
                return ChosenType {int(i), code, name};
        }
        return std::nullopt;
    }
    const QStringList& list = st::StandardConfigList();
    for (int i = 0; i < list.size(); ++i) {
        const QString code = QString(QLatin1Char(*st::StandardConfigDigit(i)));
        const QString name = withoutConfigure(list.at(i));
        // A standard entry also matches with its "Configure " prefix kept, or by its single code
        // digit.
        if (wanted.compare(name, Qt::CaseInsensitive) == 0 || wanted.compare(list.at(i), Qt::CaseInsensitive) == 0 ||
            wanted.compare(code, Qt::CaseInsensitive) == 0)
            return ChosenType {i, code, name};
    }
    return std::nullopt;
}

} // namespace

// Lists every standard type and then every G3 type as code and name, in list order, which is also
// the order chooseType searches.
QString ConfigureTypesHelp()
{
    QString text = QStringLiteral("Standard station types (--type CODE or NAME):\n");
    const QStringList& standard = st::StandardConfigList();
    for (int i = 0; i < standard.size(); ++i)
        text += QStringLiteral("  %1   %2\n").arg(QLatin1Char(*st::StandardConfigDigit(i))).arg(withoutConfigure(standard.at(i)));
    text += QStringLiteral("G3 station types (with --g3):\n");
    const auto& g3 = st::G3TypeList();
    for (std::size_t i = 0; i < g3.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(st::G3ConfigCode(int(i))), QLatin1String(g3[i].listEntry));
    return text;
}

int RunStation(Session& s)
{
    if (const int status = EnterTransactions(s))
        return status;
    // The station's own address is polled first and stays at front(); zone polls are appended
    // after it.
    std::vector<Polled> polled {poll(s, s.args.node, false)};
    QString missing;
    // The checks run as a chain, so only the first failing stage sets missing. Zone polls all run
    // anyway, but only the first unanswered zone is recorded.
    if (!polled.front().answered) {
        missing = QStringLiteral("station %1 did not answer its status poll; check that its address switch is set "
                                 "to %1 and that it is wired to the device bus")
                      .arg(Hex2Text(s.args.node));
    } else if (!readType(s, polled.front())) {
        missing = QStringLiteral("station %1 answered its status poll but not its type query; check that it is a "
                                 "%2 station")
                      .arg(Hex2Text(s.args.node), s.args.g3 ? QStringLiteral("G3") : QStringLiteral("standard"));
    } else if (s.args.g3) {
        // The zone addresses the type occupies, polled with every pilot off.
        for (int k = 1; k <= st::G3FurtherAddresses(polled.front().typeCode); ++k) {
            polled.push_back(poll(s, s.args.node + k, true));
            if (!polled.back().answered && missing.isEmpty())
                missing = QStringLiteral("zone address %1 of station %2 did not answer; check the station's "
                                         "address and wiring")
                              .arg(Hex2Text(s.args.node + k), Hex2Text(s.args.node));
        }
    }

    // Silence from a port that went away says nothing about the station.
    if (s.portLost())
        return ExitPort;
    // The table is emitted even when something went unanswered, and the error comes after it, so
    // partial results still reach the output.
    QJsonObject doc = s.document();
    doc.insert(QStringLiteral("family"), family(s.args));
    Emit(s.out(), s.args.format, stationTable(s.args, polled), humanStation(s.args, polled), doc,
         QStringLiteral("addresses"));
    if (missing.isEmpty())
        return ExitDone;
    s.error(missing);
    return ExitNoAnswer;
}

std::optional<QString> ConfigureTypeProblem(const Args& a)
{
    // Lets a bad --type be reported without a port. Any match from chooseType means there is no
    // problem.
    if (chooseType(a))
        return std::nullopt;
    return QStringLiteral("'%1' is not a %2 station type; see 'qndt-cli configure --help' for the list")
        .arg(Printable(a.type), a.g3 ? QStringLiteral("G3") : QStringLiteral("standard"));
}

int RunConfigure(Session& s)
{
    const std::optional<ChosenType> type = chooseType(s.args);
    if (!type)
        return ExitUsage;  // refused before the port was opened
    if (const int status = EnterTransactions(s))
        return status;
    // A standard station does not acknowledge its configuration: a poll just
    // before is all that says one is there to take it.
    const bool answeredBefore = s.args.g3 || s.mod.QNComPXSts(std::int16_t(s.args.node), PilotsOff);
    // As the windows: polling rests before and after the configuration.
    s.mod.BusyWait(ConfigurePauseMs);
    // written stays true for a standard station, because its configuration call returns nothing
    // that is checked here.
    bool written = true;
    if (s.args.g3)
        written = s.mod.QNComPXCnfG3(std::int16_t(s.args.node), std::int16_t(type->listIndex));
    else
        s.mod.QNComPXCnf(std::int16_t(type->listIndex));
    s.mod.BusyWait(ConfigurePauseMs);
    if (s.portLost())
        return ExitPort;

    Table t;
    t.columns = Columns({"time", "node", "family", "type_code", "type", "sent", "answered_before"});
    t.rows.push_back({isoUtcText(s.wallMs()), Hex2Text(s.args.node), family(s.args), type->code, type->name, written,
                      answeredBefore});
    // human stays empty when the G3 write was not acknowledged, so only the error text describes
    // that case.
    QString human;
    if (written && answeredBefore)
        human = QStringLiteral("Station %1: type %2 (%3) sent. %4\n")
                    .arg(Hex2Text(s.args.node), type->name, type->code,
                         s.args.g3 ? QStringLiteral("Configuration Complete.")
                                   : QStringLiteral("Configuration Complete. Cycle Power On Device."));
    else if (written)
        human = QStringLiteral("Station %1: type %2 (%3) sent, but probably not taken.\n")
                    .arg(Hex2Text(s.args.node), type->name, type->code);
    Emit(s.out(), s.args.format, t, human, s.document(), QStringLiteral("configuration"));
    // answeredBefore is checked first, so a standard station that missed the poll gives
    // ExitNoAnswer even though the frame went out. For G3, answeredBefore is always true, so this
    // branch is not taken.
    if (!answeredBefore) {
        s.error(QStringLiteral("station %1 did not answer a poll just before the configuration, so its type was "
                               "probably not taken; check its address switch (00) and wiring with 'qndt-cli "
                               "station', then configure again")
                    .arg(Hex2Text(s.args.node)));
        return ExitNoAnswer;
    }
    if (written)
        return ExitDone;
    // This point is reached only for a G3 station whose configuration was not acknowledged.
    s.error(QStringLiteral("station %1 did not acknowledge the configuration within %2 ms, so its type was not "
                           "written; check its address with 'qndt-cli station --g3 --node %1'")
                .arg(Hex2Text(s.args.node))
                .arg(G3FrameAWindowMs));
    return ExitNoAnswer;
}

} // namespace qndt::cli
