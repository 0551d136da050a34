/*
 * Builds CSV text. A cell holding a comma, quote, CR or LF is wrapped in quotes with its inner
 * quotes doubled, and rows end in CRLF.
 */
#include "csv.h"

namespace qndt {

namespace {

QString quoted(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            QString q = text;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + q + QLatin1Char('"');
        }
    }
    return text;
}

bool formulaLike(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    // A leading =, +, -, @, tab or CR marks the text for an apostrophe prefix.
    case '=': case '+': case '-': case '@': case '\t': case '\r': return true;
    default: return false;
    }
}

} // namespace

QString csvText(const QString& text)
{
    // Examples: "=1+2" becomes '=1+2, and "a,b" becomes "a,b" in quotes.
    return quoted(formulaLike(text) ? QLatin1Char('\'') + text : text);
}

QString csvNumber(const QString& number)
{
    // Numbers skip the apostrophe, so "-5" stays -5.
    return quoted(number);
}

QString csvRow(const QStringList& cells)
{
    // Does no escaping itself, so cells must already come from csvText or csvNumber.
    return cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString csvTextRow(const QStringList& texts)
{
    QStringList cells;
    cells.reserve(texts.size());
    for (const QString& t : texts)
        cells << csvText(t);
    return csvRow(cells);
}

} // namespace qndt
