#pragma once

// The one CSV writer of every file and command output: RFC 4180 cells and
// CRLF rows.

#include <QString>
#include <QStringList>

namespace qndt {

// A text cell, quoted when it holds a comma, a quote or a line end. Text a
// spreadsheet would take for a formula (beginning with "=", "+", "-", "@", a
// tab or a carriage return) gets a leading apostrophe, so it shows as the
// text it is: a bus can send anything.
QString csvText(const QString& text);
// A number (or nothing) as it is.
QString csvNumber(const QString& number);
// Cells already made by csvText or csvNumber, joined into a row with its CRLF.
QString csvRow(const QStringList& cells);
// A row of text cells.
QString csvTextRow(const QStringList& texts);

} // namespace qndt
