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
// Frames this long or shorter line up with the meanings beside them.
constexpr int FrameColumn = 24;

// Requests heard and how they were answered, as a poll statistic.
class Tally {
public:
    // inlineAnswerMs: when the first character after the frame's "]" came, if any.
    void take(const DecodedFrame& d, std::int64_t startMs, std::optional<std::int64_t> inlineAnswerMs)
    {
        if (d.kind == DecodedFrame::Kind::Request) {
            settleUnanswered();
            if (d.answered) {
                const std::int64_t ms = inlineAnswerMs ? *inlineAnswerMs - startMs : 0;
                record.record(*d.answered, ms * 1000);
            } else if (d.awaitsReply) {
                pendingMs_ = startMs;
            }
            return;
        }
        if (!pendingMs_)
            return;
        // What follows an awaited request is its reply; a bad one counts as none,
        // as it would for the tool.
        const bool ok = d.kind == DecodedFrame::Kind::Reply && d.check != DecodedFrame::Check::Bad;
        record.record(ok, (startMs - *pendingMs_) * 1000);
        pendingMs_.reset();
    }

    HealthRecord record;

private:
    void settleUnanswered()
    {
        if (pendingMs_)
            record.record(false, 0);
        pendingMs_.reset();
    }
    std::optional<std::int64_t> pendingMs_;
};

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
    const BusChannel channel = ListenChannel(s.args);
    const bool panelBus = channel == BusChannel::Brown;
    const QString busName = DeviceBusName(panelBus ? DeviceClass::Panel : DeviceClass::Station);
    // CSV as the monitor windows save and log it, so the files go together.
    if (s.args.format == Format::Csv)
        s.out() << QString::fromUtf8(csvHeader());

    bool writing = s.outputOk();  // the CSV header went out
    Tally tally;
    std::int64_t frames = 0;
    std::optional<RxRecord> before;
    std::optional<std::int64_t> inlineAnswerMs;     // of the frame just completed
    std::optional<std::int64_t> assemblingAnswerMs;  // of the frame being assembled
    bool assemblingClosed = false;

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
        tally.take(d, r.meta.startMs, inlineAnswerMs);
        const QString meaning = cellText(row, TrafficColumn::Meaning);
        const QString check = cellText(row, TrafficColumn::Check);
        switch (s.args.format) {
        case Format::Human: {
            QString line = cellText(row, TrafficColumn::Time) + QStringLiteral("  ") + cellText(row, TrafficColumn::Frame);
            if (s.args.decode)
                line = line.leftJustified(14 + FrameColumn) + QStringLiteral("  ") + meaning +
                       (check.isEmpty() ? QString() : QStringLiteral("  ") + check);
            s.out() << line << QLatin1Char('\n');
            break;
        }
        case Format::Csv: s.out() << QString::fromUtf8(csvLine(row)); break;
        case Format::Json: {
            QJsonObject o {{QStringLiteral("time"), isoUtcText(row.wallMs)},
                           {QStringLiteral("gap_ms"), r.meta.gapMs < 0 ? QJsonValue() : QJsonValue(double(r.meta.gapMs))},
                           {QStringLiteral("bus"), busName},
                           {QStringLiteral("frame"), Exact(r.text)}};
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
                inlineAnswerMs = assemblingAnswerMs;
                assemblingAnswerMs.reset();
                assemblingClosed = false;
            } else if (assemblingClosed && !assemblingAnswerMs) {
                assemblingAnswerMs = arrivedMs;
            } else if (ch == "]") {
                assemblingClosed = true;
            }
            rx.take(ch, arrivedMs, channel);
        }
    }
    if (!writing)
        return ExitOutput;

    switch (s.args.format) {
    case Format::Human:
        s.out() << QStringLiteral("--- %1 heard on the %2 ---\n").arg(Counted(frames, "frame", "frames"), busName)
                << PingSummary(tally.record) << QLatin1Char('\n');
        break;
    case Format::Csv: s.note(PingSummary(tally.record)); break;
    case Format::Json: {
        QJsonObject summary = SummaryJson(tally.record);
        summary.insert(QStringLiteral("frames"), double(frames));
        s.out() << JsonLine({{QStringLiteral("summary"), summary}});
        break;
    }
    }
    return s.portLost() ? ExitPort : ExitDone;
}

} // namespace qndt::cli
