#pragma once

// Inside qndt-cli: one command at work on an open port.

#include "busidle.h"
#include "cli.h"
#include "cliargs.h"
#include "clioutput.h"
#include "devicehealth.h"
#include "modQNDT.h"
#include "traffic.h"

namespace qndt::cli {

struct Session {
    Session(Environment& env, const Args& args, PortSpec port, SerialLink& link)
        : env(env), args(args), port(std::move(port)), mod(link, env.clock)
    {
    }

    // One line on standard error: what happened; what to do.
    void error(const QString& text) const;
    // A line on standard error beside CSV on standard output (the summary).
    void note(const QString& line) const;
    // When a signal ended a write nobody was reading: text (the summary the
    // command would have ended with) goes to standard error, and true.
    bool summaryAfterBlockedOutput(const QString& text) const;
    // Standard output written so far went out; false once a write failed.
    bool outputOk() const { return env.outputFailure() == 0; }
    // The port went away under the command (an adapter pulled out): said
    // once on standard error.
    bool portLost();
    // The start of a JSON document every command shares.
    QJsonObject document() const;
    std::int64_t wallMs() const { return env.wallMs(); }
    QTextStream& out() const { return env.out; }

    Environment& env;
    const Args& args;
    PortSpec port;
    modQNDT mod;

private:
    bool lostSaid_ = false;
};

// One line on standard error, after what standard output holds so far.
void SayError(Environment& env, const QString& text);

// Transaction mode, then the one-second check on each bus: ExitDone, or
// ExitBusBusy, ExitInterrupted or ExitPort with what happened said on
// standard error.
int EnterTransactions(Session& s, BusIdleCheck* heard = nullptr);
QString BusBusyMessage(const BusIdleCheck& check);

// As ping ends: "120 polls sent, 118 answered, 2 failed, 1.67% loss, reply
// min/mean/max 2.1/2.4/6.8 ms".
QString PingSummary(const HealthRecord& total);
// The same of any count: "3 requests heard, ..., turnaround min/mean/max ...".
QString HealthSummary(const HealthRecord& r, const char* one, const char* many, const char* done,
                      const char* times);
QJsonObject SummaryJson(const HealthRecord& total);
// Milliseconds to the microsecond, from microseconds.
double MsValue(double us);
// {"min", "mean", "max"} in milliseconds; empty without a reply.
QJsonObject ReplyTimesJson(const HealthRecord& r);

// Capture mode, as the monitor windows get it, on the bus chosen; the other
// masters of the simulated installation talk only to a PC that listens so.
void EnterCapture(Session& s);

int RunIdle(Session& s);
int RunDiscover(Session& s);
int RunScan(Session& s);
int RunMonitor(Session& s);
int RunStation(Session& s);
int RunConfigure(Session& s);
int RunWatch(Session& s);
int RunSend(Session& s);

// send's frame: TEXT in the bus's brackets with its checksum.
QByteArray FramedRequest(BusChannel bus, const QByteArray& text);

// What is wrong with configure's --type for the family chosen, if anything.
std::optional<QString> ConfigureTypeProblem(const Args& a);

} // namespace qndt::cli
