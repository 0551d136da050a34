/*
 * Turns journal exchanges into text: the cell for each traffic column, the CSV header and rows,
 * and the filter test. The address and the "asked" wording are both found by decoding the request
 * text alone, on its own bus. The headers and keys follow the ExchangeColumn order, so
 * exchangeCsvRow can walk the columns by index.
 */
#include "exchangetext.h"

#include "csv.h"
#include "framedecoder.h"

#include <QDateTime>
#include <QTimeZone>

namespace qndt {

namespace {

// Decodes with no frame before it, so the request is judged only on its own text and bus.
DecodedFrame decodedRequest(const Exchange& x)
{
    return decodeFrame(HeardFrame {x.requestText(), x.bus});
}

// Adds the full count when the stored text was cut, e.g. "... (cut: 512 characters)".
QString cutText(const QString& shown, bool cut, std::uint32_t all)
{
    return cut ? shown + QStringLiteral("... (cut: %1 characters)").arg(all) : shown;
}

// Microseconds to milliseconds with one decimal: 1500 us gives "1.5".
QString msText(std::int64_t us)
{
    return QString::number(double(us) / 1000.0, 'f', 1);
}

} // namespace

const QStringList& exchangeHeaders()
{
    // The order must match ExchangeColumn; exchangeKeys keeps the same order.
    static const QStringList h {QStringLiteral("No."), QStringLiteral("Time"),    QStringLiteral("Bus"),   QStringLiteral("Address"),
                                QStringLiteral("Asked"),   QStringLiteral("Request"), QStringLiteral("Reply"),
                                QStringLiteral("Verdict"), QStringLiteral("Reply time (ms)")};
    return h;
}

const QStringList& exchangeKeys()
{
    static const QStringList k {QStringLiteral("exchange"), QStringLiteral("time"),    QStringLiteral("bus"),   QStringLiteral("address"),
                                QStringLiteral("asked"),   QStringLiteral("request"), QStringLiteral("reply"),
                                QStringLiteral("verdict"), QStringLiteral("reply_ms")};
    return k;
}

QString exchangeBusText(BusChannel bus)
{
    return bus == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device");
}

std::optional<int> exchangeAddress(const Exchange& x)
{
    const DecodedFrame d = decodedRequest(x);
    // Anything not decoded as a request has no address, so an address filter drops it.
    return d.kind == DecodedFrame::Kind::Request ? d.node : std::nullopt;
}

QString exchangeAsked(const Exchange& x)
{
    const DecodedFrame d = decodedRequest(x);
    if (d.kind != DecodedFrame::Kind::Request)
        return QStringLiteral("not a request the tool knows");
    // The decoder reads a poll's answer from the character after it; here
    // the request stands alone and its answer has a column of its own.
    const QString noAnswer = QStringLiteral(", no answer");
    // On its own, a poll's request has nothing after it, so the decoder adds ", no answer". That
    // suffix is removed because the answer is shown in the Reply column.
    if (d.request == RequestKind::PanelPoll && d.meaning.endsWith(noAnswer))
        return d.meaning.chopped(noAnswer.size());
    return d.meaning;
}

QString verdictText(const Exchange& x)
{
    switch (x.verdict) {
    case Verdict::Good: return QStringLiteral("good");
    case Verdict::NoReply: return QStringLiteral("no reply");
    // E.g. 3 characters received where 8 were expected gives "short, 3 of 8".
    case Verdict::Short: return QStringLiteral("short, %1 of %2").arg(x.replyChars).arg(x.expectedLength);
    case Verdict::Late: return QStringLiteral("late by %1 ms").arg(msText(x.lateByUs));
    case Verdict::FailedCheck: return QStringLiteral("failed check");
    case Verdict::WrongAnswerChar: return QStringLiteral("wrong answer character");
    case Verdict::NothingReadBack: return QStringLiteral("nothing read back");
    case Verdict::PortLost: return QStringLiteral("port lost");
    }
    // Reached only for a value outside the listed verdicts.
    return {};
}

QString exchangeBytesText(const QByteArray& bytes)
{
    return rawFrameText(bytes);
}

QString exchangeCell(const Exchange& x, ExchangeColumn column, std::int64_t wallAnchorMs, bool utc)
{
    switch (column) {
    case ExchangeColumn::Number: return QString::number(x.seq);
    case ExchangeColumn::Time: {
        // The clock time in microseconds becomes milliseconds on the wall anchor: an anchor of 1
        // 000 000 ms and sentUs of 2 500 000 give 1 002 500 ms.
        const std::int64_t ms = wallAnchorMs + x.sentUs / 1000;
        return utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                         .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                   : QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    case ExchangeColumn::Bus: return exchangeBusText(x.bus);
    case ExchangeColumn::Address: {
        const auto a = exchangeAddress(x);
        // Two upper-case hex digits, zero-padded: address 10 shows as "0A"; an empty cell when the
        // text is no request.
        return a ? QStringLiteral("%1").arg(*a, 2, 16, QLatin1Char('0')).toUpper() : QString();
    }
    case ExchangeColumn::Asked: return exchangeAsked(x);
    case ExchangeColumn::Request:
        return cutText(exchangeBytesText(x.requestText()), x.requestCut(), x.requestChars);
    case ExchangeColumn::Reply: return cutText(exchangeBytesText(x.replyText()), x.replyCut(), x.replyChars);
    case ExchangeColumn::Verdict: return verdictText(x);
    // A negative replyUs means no reply time was measured, so the cell stays empty.
    case ExchangeColumn::ReplyTime: return x.replyUs >= 0 ? msText(x.replyUs) : QString();
    }
    return {};
}

QString exchangeCsvHeader()
{
    return csvTextRow(exchangeKeys());
}

QString exchangeCsvRow(const Exchange& x, std::int64_t wallAnchorMs)
{
    QStringList cells;
    // Relies on ExchangeColumnCount equalling the number of ExchangeColumn values.
    for (int c = 0; c < ExchangeColumnCount; ++c) {
        const auto column = static_cast<ExchangeColumn>(c);
        // The file form always takes UTC ISO 8601 times.
        const QString text = exchangeCell(x, column, wallAnchorMs, true);
        const bool number = column == ExchangeColumn::ReplyTime || column == ExchangeColumn::Number;
        // Number and ReplyTime cells go through csvNumber; all other cells go through csvText.
        cells << (number ? csvNumber(text) : csvText(text));
    }
    return csvRow(cells);
}

bool ExchangeFilter::accepts(const Exchange& x) const
{
    if (failuresOnly && !x.failed())
        return false;
    // With no address set, every exchange passes. With one set, an exchange whose address cannot
    // be decoded never matches, since an empty optional differs from a set one.
    return !address || exchangeAddress(x) == address;
}

} // namespace qndt
