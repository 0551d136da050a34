/*
 * Sends one request on a chosen bus and reports the one exchange that results. RunSend checks the
 * text and frames it with FramedRequest unless --raw is given. It then decodes the frame to find
 * its request-table entry and builds a Transaction whose reply length, window and check come from
 * that entry or from --expect-length and the window option. After the transaction it waits for the
 * line to fall quiet, takes the newest journal entry, and prints it as human lines, CSV or JSON.
 * The exit status follows that entry's verdict.
 */
#include "commands.h"

#include "exchangetext.h"
#include "framedecoder.h"
#include "trace.h"

namespace qndt::cli {

namespace {

// What send waits for after the reply, so late and extra characters are shown.
constexpr int SendQuietMs = 100;
constexpr int SendQuietLimitMs = 1000;
// Windows for a request the table does not know.
constexpr int UnknownDeviceWindowMs = DeviceReplyWindowMs;
// These two windows are used when the table has no entry, and also when a reply is expected but
// the chosen window is zero or less.
constexpr int UnknownPanelWindowMs = PanelCommandWindowMs;

// Accepts only non-empty text made of printable ASCII from '!' to '~', other than square brackets.
// A space, control byte or bracket is refused, and empty text fails at the final check.
bool plainText(const QByteArray& text)
{
    for (char c : text)
        if (c < 0x21 || c > 0x7E || c == '[' || c == ']')
            return false;
    return !text.isEmpty();
}

} // namespace

// Wraps bare request text in brackets with a two-digit hex checksum. On the Blue bus the device
// checksum covers '[' plus the text and sits just before ']'. On the other bus the panel checksum
// covers the text plus ']' and sits right after '['.
QByteArray FramedRequest(BusChannel bus, const QByteArray& text)
{
    if (bus == BusChannel::Blue) {
        const QByteArray head = "[" + text;
        return head + Hex2(DeviceChecksum(head)) + "]";
    }
    const QByteArray body = text + "]";
    return "[" + Hex2(PanelChecksum(body)) + body;
}

int RunSend(Session& s)
{
    const Args& a = s.args;
    const QByteArray text = a.text.toLatin1();
    if (!a.raw && !plainText(text)) {
        s.error(QStringLiteral("TEXT '%1' is not a request without its brackets and checksum (printable "
                               "characters, no brackets); give --raw to send it exactly as it is")
                    .arg(Printable(a.text)));
        return ExitUsage;
    }
    // With --raw the bytes go out unchanged, but decoding them still decides whether the table
    // knows the request.
    const QByteArray frame = a.raw ? text : FramedRequest(a.bus, text);
    const DecodedFrame asked = decodeFrame(HeardFrame {frame, a.bus});
    // spec stays null unless the frame decodes as a request that carries a request value.
    const RequestKindSpec* spec =
        asked.kind == DecodedFrame::Kind::Request && asked.request ? &requestKind(*asked.request) : nullptr;
    if (!spec && !a.expectLength) {
        s.error(QStringLiteral("the request table does not know %1 on the %2 bus; say how long its reply is with "
                               "--expect-length N")
                    .arg(exchangeBytesText(frame), exchangeBusText(a.bus)));
        return ExitUsage;
    }
    Transaction t;
    t.channel = a.bus;
    t.request = frame;
    // An explicit --expect-length wins; without it spec is non-null here because of the check
    // above.
    t.replyLength = a.expectLength ? int(*a.expectLength) : spec->replyLength;
    const int defaultWindow = spec ? spec->replyWindowMs
                              : a.bus == BusChannel::Blue ? UnknownDeviceWindowMs
                                                          : UnknownPanelWindowMs;
    t.replyWindowMs = a.windowMs ? int(*a.windowMs) : defaultWindow;
    // A request that expects a reply gets the bus default when the window given is zero or less. A
    // reply length of 0 keeps whatever window was chosen.
    if (t.replyLength > 0 && t.replyWindowMs <= 0)
        t.replyWindowMs = a.bus == BusChannel::Blue ? UnknownDeviceWindowMs : UnknownPanelWindowMs;
    if (a.bus == BusChannel::Blue) {
        t.check = Transaction::Check::DeviceChecksum;
        // The table's checksum position is used only when the table also gave the length.
        // Otherwise the checksum is placed two bytes before the reply's end, so a 10-byte reply
        // checks at position 8.
        t.checksumPos = spec && !a.expectLength ? spec->replyChecksumPos : t.replyLength - 2;
    } else {
        // With a table entry, the poll-character check applies only when the entry says PollChar
        // and no --expect-length overrides it. An unknown request is checked as a poll character
        // exactly when its reply length is 1.
        const bool pollChar = spec ? spec->replyForm == ReplyForm::PollChar && !a.expectLength : t.replyLength == 1;
        t.check = pollChar ? Transaction::Check::PanelPollChar : Transaction::Check::PanelChecksum;
    }

    if (a.format == Format::Human) {
        s.out() << QStringLiteral("frame    %1 on the %2 bus\n").arg(exchangeBytesText(frame), exchangeBusText(a.bus));
        s.out().flush();
    }
    // A nonzero status from EnterTransactions ends the command with that status before anything is
    // sent.
    if (const int status = EnterTransactions(s))
        return status;
    s.mod.Transact(t);
    // Whatever follows the reply before the line falls quiet is part of what came back.
    s.mod.AwaitQuiet(SendQuietMs, SendQuietLimitMs);
    if (s.portLost())
        return ExitPort;
    // The report is built from the newest journal entry.
    const Exchange& x = *s.mod.journal.at(s.mod.journal.lastSeq());
    const std::int64_t anchor = s.env.wallAnchorMs;
    switch (a.format) {
    case Format::Human: {
        // Prints one labelled line per column, with '-' in place of an empty cell.
        const auto line = [&](const char* label, ExchangeColumn c) {
            const QString cell = exchangeCell(x, c, anchor);
            s.out() << QStringLiteral("%1%2\n").arg(QLatin1String(label), cell.isEmpty() ? QStringLiteral("-") : cell);
        };
        line("asked    ", ExchangeColumn::Asked);
        line("sent at  ", ExchangeColumn::Time);
        line("reply    ", ExchangeColumn::Reply);
        line("check    ", ExchangeColumn::Verdict);
        const QString ms = exchangeCell(x, ExchangeColumn::ReplyTime, anchor);
        s.out() << QStringLiteral("time     %1\n").arg(ms.isEmpty() ? QStringLiteral("-") : ms + QStringLiteral(" ms"));
        break;
    }
    case Format::Csv: s.out() << exchangeCsvHeader() << exchangeCsvRow(x, anchor); break;
    case Format::Json: {
        QJsonObject doc = s.document();
        doc.insert(QStringLiteral("frame"), exchangeBytesText(frame));
        doc.insert(QStringLiteral("exchanges"), QJsonArray {ExchangeJson(x, anchor)});
        s.out() << JsonText(doc);
        break;
    }
    }
    // Good and NothingReadBack both count as done. Every other verdict gives ExitNoAnswer, after
    // the report has been printed.
    return x.verdict == Verdict::Good || x.verdict == Verdict::NothingReadBack ? ExitDone : ExitNoAnswer;
}

} // namespace qndt::cli
