#pragma once

// --trace: every exchange the command has on the line, with the traffic
// window's columns.

#include "journal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>

namespace qndt::cli {

struct Session;

// An exchange for a JSON document.
QJsonObject ExchangeJson(const Exchange& x, std::int64_t wallAnchorMs);
// Every exchange the journal holds, oldest first.
QJsonArray ExchangesJson(const Journal& journal, std::int64_t wallAnchorMs);
// One line of text: the cells with two spaces between, "-" for an empty one.
QString ExchangeLine(const Exchange& x, std::int64_t wallAnchorMs);

// Prints each exchange on standard output as the journal takes it in (a line
// of text, or a CSV row after one header row). An exchange already printed
// that later takes late or extra characters is printed again with what it
// has now; its number says it is the same one.
class Tracer {
public:
    explicit Tracer(Session& s);
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    // What the journal holds that was not printed, or has changed since.
    void take();

private:
    void print(const Exchange& x);

    Session& s_;
    std::uint64_t printed_ = 0;
    bool header_ = false;
    struct Printed {
        std::uint64_t seq = 0;
        Verdict verdict = Verdict::Good;
        std::uint32_t replyChars = 0;
    };
    std::array<Printed, 2> recent_ {};  // the newest two, which can still change
};

} // namespace qndt::cli
