#pragma once

// The journal's exchanges in words and cells, the same columns for the
// traffic window, --trace and send.

#include "journal.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qndt {

// Number: the exchange's sequence number in the journal, which a later row
// of the same exchange (its late characters) repeats.
enum class ExchangeColumn { Number, Time, Bus, Address, Asked, Request, Reply, Verdict, ReplyTime };
constexpr int ExchangeColumnCount = 9;

// Headings as a person reads them, and keys for CSV headers and JSON members.
const QStringList& exchangeHeaders();
const QStringList& exchangeKeys();

// "device" or "panel", as --bus takes them.
QString exchangeBusText(BusChannel bus);
// The address the request is for, read from the request itself.
std::optional<int> exchangeAddress(const Exchange& x);
// What was asked, in the request table's words ("Station 01 status, pilots FF").
QString exchangeAsked(const Exchange& x);
// "good", "no reply", "short, 3 of 8", "late by 1.0 ms", "failed check",
// "wrong answer character", "nothing read back", "port lost".
QString verdictText(const Exchange& x);
// Bytes as the monitor shows them: printable as they are, a backslash
// doubled, anything else \xNN.
QString exchangeBytesText(const QByteArray& bytes);

// A cell's text. Times: local time of day for a person, ISO 8601 UTC for a
// file (utc); wallAnchorMs is the wall time at clock time 0.
QString exchangeCell(const Exchange& x, ExchangeColumn column, std::int64_t wallAnchorMs, bool utc = false);

// The header and a row for each exchange (RFC 4180, CRLF, formula-like cells escaped).
QString exchangeCsvHeader();
QString exchangeCsvRow(const Exchange& x, std::int64_t wallAnchorMs);

// Exchanges kept by filters: an address (none: all) and failures only.
struct ExchangeFilter {
    std::optional<int> address;
    bool failuresOnly = false;
    bool accepts(const Exchange& x) const;
};

} // namespace qndt
