// monitor: the traffic monitors' capture and the frame decoder, one line a
// frame as it completes.
#include "clock.h"
#include "commands.h"
#include "framedecoder.h"
#include "rxcapture.h"
#include "traffic.h"

namespace qndt::cli {

namespace {

// How often a quiet bus is left to check for Ctrl-C or a lost port.
constexpr int QuietCheckMs = 100;

// Times of one entry's characters that the capture does not keep.
struct EntryTimes {
    std::optional<std::int64_t> closedMs;  // its first "]": the frame's last character
    std::optional<std::int64_t> afterMs;   // the first character after that (a poll's answer)
};

// Requests heard and how they were answered, with each reply's turnaround:
// from the request's last character heard to the reply's last character.
class Tally {
public:
    void take(const DecodedFrame& d, const RxRecord& r, const EntryTimes& times)
    {
        const std::int64_t endMs = times.closedMs.value_or(r.meta.startMs);
        if (d.kind == DecodedFrame::Kind::Request) {
            settleUnanswered();
            if (d.answered) {
                // A poll's answer is the one character after its frame.
                const std::int64_t ms = times.afterMs ? *times.afterMs - endMs : 0;
                record.record(*d.answered, ms * 1000);
            } else if (d.awaitsReply) {
                pendingEndMs_ = endMs;
            }
            return;
        }
        if (!pendingEndMs_)
            return;
        // What follows an awaited request is its reply; a bad one counts as none,
        // as it would for the tool.
        const bool ok = d.kind == DecodedFrame::Kind::Reply && d.check != DecodedFrame::Check::Bad;
        record.record(ok, (endMs - *pendingEndMs_) * 1000);
        pendingEndMs_.reset();
    }

    HealthRecord record;

private:
    void settleUnanswered()
    {
        if (pendingEndMs_)
            record.record(false, 0);
        pendingEndMs_.reset();
    }
    std::optional<std::int64_t> pendingEndMs_;
};

// "3 requests heard, 3 answered, 0 failed, 0.00% loss, turnaround
// min/mean/max 1.0/2.3/3.0 ms".
QString heardSummary(const HealthRecord& heard)
{
    return HealthSummary(heard, "request", "requests", "heard", "turnaround");
}

QJsonObject heardSummaryJson(const HealthRecord& heard, std::int64_t frames)
{
    QJsonObject o {{QStringLiteral("frames"), double(frames)},
                   {QStringLiteral("requests_heard"), double(heard.polls)},
                   {QStringLiteral("answered"), double(heard.replies)},
                   {QStringLiteral("failed"), double(heard.failures)},
                   {QStringLiteral("failure_rate_percent"), Percent(heard.failureRate()).toDouble()}};
    o.insert(QStringLiteral("turnaround_ms"), heard.replies ? QJsonValue(ReplyTimesJson(heard)) : QJsonValue());
    return o;
}

QString kindText(DecodedFrame::Kind k)
{
    switch (k) {
    case DecodedFrame::Kind::Empty: return QStringLiteral("empty");
    case DecodedFrame::Kind::Noise: return QStringLiteral("noise");
    case DecodedFrame::Kind::Cut: return QStringLiteral("cut");
    case DecodedFrame::Kind::Request: return QStringLiteral("request");
    case DecodedFrame::Kind::Reply: return QStringLiteral("reply");
    case DecodedFrame::Kind::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

} // namespace

int RunMonitor(Session& s)
{
    SerialLink& link = s.mod.comQN;
    EnterCapture(s);
    const BusChannel channel = s.args.bus;
    const bool panelBus = channel == BusChannel::Brown;
    const QString busName = DeviceBusName(panelBus ? DeviceKind::Panel : DeviceKind::Station);
    // The frame column as wide as the monitor window's Details has it; a
    // longer frame is cut there too, so the meanings stay lined up.
    const int frameChars = trafficColumnChars(0)[std::size_t(TrafficColumn::Frame)];
    // CSV as the monitor windows save and log it, so the files go together.
    if (s.args.format == Format::Csv)
        s.out() << QString::fromUtf8(csvHeader());

    bool writing = s.outputOk();  // the CSV header went out
    Tally tally;
    std::int64_t frames = 0;
    std::optional<RxRecord> before;
    EntryTimes completing;  // of the frame just completed
    EntryTimes assembling;  // of the frame being assembled

    RxCapture rx;
    rx.wallAnchorMs = s.env.wallAnchorMs;
    rx.onFrame = [&](const RxRecord& r) {
        // The entry before the first "[" is empty unless something came first.
        if (r.text.isEmpty())
            return;
        ++frames;
        const TrafficRow row = trafficRow(r, before ? &*before : nullptr, rx.wallAnchorMs);
        before = r;
        const DecodedFrame& d = row.decoded;
        tally.take(d, r, completing);
        const QString meaning = cellText(row, TrafficColumn::Meaning);
        const QString check = cellText(row, TrafficColumn::Check);
        // Bytes that are not printable as \xNN (and "\" as "\\") in every format.
        const QString frame = cellText(row, TrafficColumn::Frame);
        switch (s.args.format) {
        case Format::Human: {
            QString line = cellText(row, TrafficColumn::Time) + QStringLiteral("  ");
            if (s.args.decode)
                line += fittedCell(TrafficColumn::Frame, frame, frameChars) + QStringLiteral("  ") + meaning +
                        (check.isEmpty() ? QString() : QStringLiteral("  ") + check);
            else
                line += frame;
            s.out() << line << QLatin1Char('\n');
            break;
        }
        case Format::Csv: s.out() << QString::fromUtf8(csvLine(row)); break;
        case Format::Json: {
            QJsonObject o {{QStringLiteral("time"), isoUtcText(row.wallMs)},
                           {QStringLiteral("gap_ms"), r.meta.gapMs < 0 ? QJsonValue() : QJsonValue(double(r.meta.gapMs))},
                           {QStringLiteral("bus"), busName},
                           {QStringLiteral("frame"), frame}};
            if (s.args.decode) {
                o.insert(QStringLiteral("kind"), kindText(d.kind));
                o.insert(QStringLiteral("node"), d.node ? QJsonValue(Hex2Text(*d.node)) : QJsonValue());
                o.insert(QStringLiteral("meaning"), meaning);
                o.insert(QStringLiteral("check"), check.isEmpty() ? QJsonValue() : QJsonValue(check));
            }
            s.out() << JsonLine(o);
            break;
        }
        }
        // Out as it completes; a write that fails ends the run.
        writing = s.outputOk();
    };

    Clock& clock = s.env.clock;
    auto done = [&] {
        return (s.args.count && frames >= *s.args.count) || s.mod.PortLost() || s.env.isInterrupted() || !writing;
    };
    while (!done()) {
        if (!link.waitForCharacters(1, clock.nowUs() + std::int64_t(QuietCheckMs) * 1000))
            continue;
        while (writing && link.waitingCount() > 0 && !(s.args.count && frames >= *s.args.count)) {
            const QByteArray ch = link.read();
            const std::int64_t arrivedMs = link.lastReadArrivalUs() / 1000;
            if (ch == "[") {
                completing = assembling;
                assembling = {};
            } else if (assembling.closedMs && !assembling.afterMs) {
                assembling.afterMs = arrivedMs;
            } else if (ch == "]" && !assembling.closedMs) {
                assembling.closedMs = arrivedMs;
            }
            rx.take(ch, arrivedMs, channel);
        }
    }

    const QString human = QStringLiteral("--- %1 heard on the %2 ---\n%3\n")
                              .arg(Counted(frames, "frame", "frames"), busName, heardSummary(tally.record));
    if (writing) {
        switch (s.args.format) {
        case Format::Human: s.out() << human; break;
        case Format::Csv: s.note(heardSummary(tally.record)); break;
        case Format::Json:
            s.out() << JsonLine({{QStringLiteral("summary"), heardSummaryJson(tally.record, frames)}});
            break;
        }
    }
    // Ctrl-C while nobody read standard output: the summary where it can be read.
    if (s.summaryAfterBlockedOutput(human))
        return ExitInterrupted;
    if (!s.outputOk())
        return ExitOutput;
    return s.portLost() ? ExitPort : ExitDone;
}

} // namespace qndt::cli
