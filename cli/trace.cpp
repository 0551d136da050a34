/*
 * Turns the journal's exchanges into JSON objects, JSON arrays or text lines from the shared
 * exchange cells, and prints them as they arrive. A Tracer makes itself the journal's observer
 * when built and clears that observer when destroyed. Each notification runs take. take first
 * prints again any of the last two printed exchanges whose verdict or reply character count has
 * changed since, then prints every sequence number after printed_. print writes the CSV header
 * once before the first row, flushes after each exchange, and shifts recent_ so that it keeps the
 * two newest prints.
 */
#include "trace.h"

#include "commands.h"
#include "exchangetext.h"

namespace qndt::cli {

QJsonObject ExchangeJson(const Exchange& x, std::int64_t wallAnchorMs)
{
    QJsonObject o;
    for (int c = 0; c < ExchangeColumnCount; ++c) {
        const auto column = static_cast<ExchangeColumn>(c);
        const QString text = exchangeCell(x, column, wallAnchorMs, true);
        const QString& key = exchangeKeys().at(c);
        // The number comes from x.seq, not from the cell text. An empty reply time or address
        // becomes JSON null, a reply time otherwise becomes a number, and every other column stays
        // a string.
        if (column == ExchangeColumn::Number)
            o.insert(key, double(x.seq));
        else if (column == ExchangeColumn::ReplyTime)
            o.insert(key, text.isEmpty() ? QJsonValue() : QJsonValue(text.toDouble()));
        else if (column == ExchangeColumn::Address)
            o.insert(key, text.isEmpty() ? QJsonValue() : QJsonValue(text));
        else
            o.insert(key, text);
    }
    return o;
}

QJsonArray ExchangesJson(const Journal& journal, std::int64_t wallAnchorMs)
{
    QJsonArray rows;
    // A firstSeq of 0 ends the loop at once.
    for (std::uint64_t seq = journal.firstSeq(); seq != 0 && seq <= journal.lastSeq(); ++seq)
        rows.append(ExchangeJson(*journal.at(seq), wallAnchorMs));
    return rows;
}

QString ExchangeLine(const Exchange& x, std::int64_t wallAnchorMs)
{
    QStringList cells;
    for (int c = 0; c < ExchangeColumnCount; ++c) {
        const auto column = static_cast<ExchangeColumn>(c);
        QString text = exchangeCell(x, column, wallAnchorMs);
        if (column == ExchangeColumn::Number)
            text.prepend(QLatin1Char('#'));
        else if (column == ExchangeColumn::ReplyTime && !text.isEmpty())
            text += QStringLiteral(" ms");
        // For example, seq 5 gives "#5", a reply time "12" gives "12 ms", and an empty cell gives
        // "-".
        cells << (text.isEmpty() ? QStringLiteral("-") : text);
    }
    return cells.join(QStringLiteral("  "));
}

Tracer::Tracer(Session& s) : s_(s)
{
    // The lambda captures this, so the destructor must clear the observer before the Tracer goes
    // away.
    s_.mod.journal.setObserver([this] { take(); });
}

Tracer::~Tracer()
{
    s_.mod.journal.setObserver({});
}

void Tracer::print(const Exchange& x)
{
    if (s_.args.format == Format::Csv) {
        if (!header_)
            s_.out() << exchangeCsvHeader();
        header_ = true;
        s_.out() << exchangeCsvRow(x, s_.env.wallAnchorMs);
    } else {
        s_.out() << ExchangeLine(x, s_.env.wallAnchorMs) << QLatin1Char('\n');
    }
    s_.out().flush();
    // After printing seq 7 and then seq 8, recent_ holds {7, 8}. Printing 7 again then gives {8,
    // 7}.
    recent_[0] = recent_[1];
    recent_[1] = {x.seq, x.verdict, x.replyChars};
}

void Tracer::take()
{
    const Journal& j = s_.mod.journal;
    // Late or extra characters of the ones printed last.
    const std::array<Printed, 2> before = recent_;
    for (const Printed& p : before) {
        const Exchange* x = j.at(p.seq);
        // A null from at is skipped.
        if (x && (x->verdict != p.verdict || x->replyChars != p.replyChars))
            print(*x);
    }
    // Starting at firstSeq skips exchanges the journal no longer holds. A seq of 0 stops the loop.
    for (std::uint64_t seq = std::max(printed_ + 1, j.firstSeq()); seq != 0 && seq <= j.lastSeq(); ++seq)
        print(*j.at(seq));
    printed_ = j.lastSeq();
}

} // namespace qndt::cli
