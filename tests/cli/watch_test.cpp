// qndt-cli watch: its command line, its metrics text read back against the
// format, its figures served over HTTP through a lost port, the executable
// stopped by SIGTERM, and the alerting rules that go with it.
#include "cliargs.h"
#include "clirig.h"
#include "hexcodec.h"
#include "listeningrig.h"
#include "watch.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using namespace qndt;

namespace {

// Status polls of stations 01, 02 and 03 on the device bus. They serve as master requests in
// fillFigures and in the lost-port test.
const QByteArray Poll1 = DeviceRequest('2', 0x01, '7', "FF");
const QByteArray Poll2 = DeviceRequest('2', 0x02, '7', "FF");
const QByteArray Poll3 = DeviceRequest('2', 0x03, '7', "FF");

// ------------------------------------------------- the text format, read back

struct Sample {
    // A sample's full name, including any _bucket, _sum or _count suffix, its labels with escapes
    // resolved, and its value.
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};
// One metric family as read back: its TYPE, its HELP text (empty if none given), and its samples
// in file order.
struct Family {
    std::string type;
    std::string help;
    std::vector<Sample> samples;
};
using Families = std::map<std::string, Family>;

// The whole of text against a pattern (libstdc++'s <regex> draws false
// warnings from the sanitizer build).
QRegularExpressionMatch wholeMatch(const QRegularExpression& re, const std::string& text)
{
    // The patterns built by whole() are anchored, so a hit always covers the entire text.
    return re.match(QString::fromStdString(text));
}

QRegularExpression whole(const char* pattern)
{
    // anchoredPattern requires a match from the first character to the last, so partial hits do
    // not count.
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
}

// Reads the text between a sample's braces, such as a="x\"y",b="2", into out as a → x"y and b → 2.
// Empty text gives no labels and is accepted.
bool parseLabels(const std::string& text, std::map<std::string, std::string>& out)
{
    static const QRegularExpression name = whole("[a-zA-Z_][a-zA-Z0-9_]*");
    std::size_t i = 0;
    while (i < text.size()) {
        // Each pair needs a valid label name, then =, then an opening quote; anything else fails.
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos || !wholeMatch(name, text.substr(i, eq - i)).hasMatch() || eq + 1 >= text.size() ||
            text[eq + 1] != '"')
            return false;
        std::string value;
        std::size_t j = eq + 2;
        for (; j < text.size() && text[j] != '"'; ++j) {
            // Only the escapes \\, \" and \n are accepted, and a backslash at the very end fails.
            if (text[j] == '\\') {
                if (++j >= text.size())
                    return false;
                const char c = text[j];
                if (c != '\\' && c != '"' && c != 'n')
                    return false;
                value += c == 'n' ? '\n' : c;
            } else {
                value += text[j];
            }
        }
        // A missing closing quote fails, and so does a label name given twice, since emplace does
        // not overwrite an existing key.
        if (j >= text.size() || !out.emplace(text.substr(i, eq - i), value).second)
            return false;
        i = j + 1;
        // A value must be followed by a comma or the end. A comma as the last character ends the
        // loop normally, so a trailing comma is accepted.
        if (i < text.size() && text[i++] != ',')
            return false;
    }
    return true;
}

// +Inf and -Inf must be spelled exactly, while NaN matches in any letter case.
bool parseValue(const std::string& text, double& value)
{
    if (text == "+Inf" || text == "-Inf") {
        value = text[0] == '+' ? INFINITY : -INFINITY;
        return true;
    }
    if (QString::fromStdString(text).compare("NaN", Qt::CaseInsensitive) == 0) {
        value = NAN;
        return true;
    }
    std::size_t used = 0;
    try {
        // std::stod throws when nothing converts or the value is out of range, and used must cover
        // the whole text, so "1x" fails with used equal to 1.
        value = std::stod(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

// Prometheus' text format (version 0.0.4), strictly: every sample under a
// TYPE given once before it, families not interleaved, histograms whole.
// The first problem goes to error.
Families parseMetrics(const std::string& text, std::string* error)
{
    Families families;
    // Every failure stores the reason and the line and returns an empty set. error is always
    // written to, so it must point somewhere, and callers judge success by it alone.
    auto fail = [&](const std::string& why, const std::string& line) {
        *error = why + ": " + line;
        return Families {};
    };
    static const QRegularExpression comment = whole(R"(# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*))");
    // Capture groups: 1 is the name, 3 the label text without braces, 4 the value, and 5 an
    // optional integer timestamp.
    static const QRegularExpression sample = whole(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)( -?[0-9]+)?)");
    static const std::set<std::string> types {"counter", "gauge", "histogram", "summary", "untyped"};
    // Empty text, as metricsBody returns for any failed request, fails here as well.
    if (text.empty() || text.back() != '\n')
        return fail("no final line end", text);
    // current is the family whose samples are being read. done holds families whose run of samples
    // has ended. series holds each sample line up to its last space.
    std::string current;
    std::set<std::string> done;
    std::set<std::string> series;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        QRegularExpressionMatch m = wholeMatch(comment, line);
        auto at = [&m](int n) { return m.captured(n).toStdString(); };
        if (line.empty() || (line[0] == '#' && !m.hasMatch()))
            continue;  // blank lines and other comments
        if (m.hasMatch()) {
            // HELP or TYPE creates the family entry. A HELP alone leaves the type empty, and
            // samples of that family are then rejected.
            Family& f = families[at(2)];
            if (at(1) == "HELP") {
                f.help = at(3);
            } else {
                // Fails on a second TYPE, an unknown type, or a TYPE that comes after the family's
                // samples.
                if (!f.type.empty() || !types.count(at(3)) || !f.samples.empty())
                    return fail("TYPE twice, unknown or after samples", line);
                f.type = at(3);
            }
            continue;
        }
        m = wholeMatch(sample, line);
        if (!m.hasMatch())
            return fail("not a sample", line);
        Sample s;
        s.name = at(1);
        if (!parseLabels(at(3), s.labels) || !parseValue(at(4), s.value))
            return fail("bad labels or value", line);
        std::string family = s.name;
        // A name that is itself a family is taken as is. Otherwise a _bucket, _sum or _count
        // suffix maps it to its base, but only when that base is a histogram or summary.
        if (!families.count(family)) {
            // A histogram's or summary's own samples carry a suffix.
            for (const std::string suffix : {"_bucket", "_sum", "_count"}) {
                if (s.name.size() <= suffix.size() ||
                    s.name.compare(s.name.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                const std::string base = s.name.substr(0, s.name.size() - suffix.size());
                if (families.count(base) && (families[base].type == "histogram" || families[base].type == "summary"))
                    family = base;
            }
        }
        if (!families.count(family) || families[family].type.empty())
            return fail("sample without a TYPE", line);
        // Returning to a finished family fails. In a_total, b, a_total{x="y"}, the third line's
        // family is already in done.
        if (family != current && done.count(family))
            return fail("family interleaved", line);
        // Leaving a family marks it done. The first time, this inserts the empty name, which no
        // family has.
        if (family != current)
            done.insert(current);
        current = family;
        // Without a timestamp the key is the name plus labels, so g 1 followed by g 2 is the same
        // series twice.
        if (!series.insert(line.substr(0, line.rfind(' '))).second)
            return fail("series twice", line);
        families[family].samples.push_back(s);
    }
    for (const auto& [name, f] : families) {
        if (f.type == "counter") {
            // Counters must end in _total and have values of zero or more; NaN also fails the >=
            // test.
            if (name.size() < 6 || name.compare(name.size() - 6, 6, "_total") != 0)
                return fail("counter not named _total", name);
            for (const Sample& s : f.samples)
                if (!(s.value >= 0))
                    return fail("counter below 0", name);
        }
        if (f.type != "histogram")
            continue;
        // Per series: buckets rising in le up to +Inf, counts never falling, +Inf = _count.
        std::map<std::map<std::string, std::string>, std::vector<std::pair<double, double>>> buckets;
        std::map<std::map<std::string, std::string>, double> counts;
        for (const Sample& s : f.samples) {
            auto labels = s.labels;
            if (s.name == name + "_bucket") {
                double le = 0;
                if (!labels.count("le") || !parseValue(labels["le"], le))
                    return fail("bucket without le", name);
                labels.erase("le");
                buckets[labels].push_back({le, s.value});
            } else if (s.name == name + "_count") {
                counts[labels] = s.value;
            }
        }
        for (const auto& [labels, b] : buckets) {
            // Within a series, le must rise strictly and counts must not fall. For example, le 1
            // count 2 followed by +Inf count 1 fails.
            for (std::size_t i = 1; i < b.size(); ++i)
                if (!(b[i].first > b[i - 1].first) || b[i].second < b[i - 1].second)
                    return fail("buckets out of order", name);
            // The last bucket must be the infinite one and must equal its series' _count. A lone
            // le 1 bucket fails even if its count matches _count.
            if (b.empty() || !std::isinf(b.back().first) || !counts.count(labels) || counts[labels] != b.back().second)
                return fail("no +Inf bucket equal to _count", name);
        }
    }
    return families;
}

// The one sample of name with these labels (the others may be anything), or NaN.
double valueOf(const Families& families, const std::string& name, const std::map<std::string, std::string>& labels)
{
    // Every family is searched, so suffixed names such as _bucket are found. The first sample with
    // this exact name whose labels include all the given pairs wins.
    for (const auto& [family, f] : families)
        for (const Sample& s : f.samples) {
            if (s.name != name)
                continue;
            bool match = true;
            for (const auto& [k, v] : labels)
                match = match && s.labels.count(k) && s.labels.at(k) == v;
            if (match)
                return s.value;
        }
    // NaN also stands for an absent series. std::isnan detects it, and any comparison with it
    // fails.
    return NAN;
}

std::map<std::string, std::string> device(const char* address, const char* kind = "station_status")
{
    // Labels of one device-bus address; kind defaults to the status poll's label.
    return {{"bus", "device"}, {"address", address}, {"kind", kind}};
}

// ------------------------------------------------------------ helpers

std::string httpGet(int port, const char* path = "/metrics", const char* method = "GET")
{
    // Sends one HTTP/1.0 request to the loopback address and reads the answer until the server
    // closes the connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    // A five-second receive timeout bounds a hung server; when it expires, whatever has arrived so
    // far is returned.
    timeval wait {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = std::string(method) + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // If the socket, the connect or a full send fails, an empty string is returned.
        if (::send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return response;
}

// The body of a 200 answer; empty otherwise.
std::string metricsBody(int port)
{
    const std::string response = httpGet(port);
    const std::size_t body = response.find("\r\n\r\n");
    // The status code must start at index 8, as in "HTTP/1.1 200 OK", and a blank line must end
    // the headers. The body is everything after that blank line.
    if (response.rfind("HTTP/1.", 0) != 0 || response.find(" 200 ") != 8 || body == std::string::npos)
        return {};
    return response.substr(body + 4);
}

// The port the watch said it serves on, by address or by name.
int servedPort(const QString& out)
{
    const auto m = QRegularExpression(R"(metrics at http://[a-z0-9.]+:(\d+)/metrics)").match(out);
    // Takes the first match in the whole output, or 0 when the watch has not yet printed where it
    // serves.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A socket to the watch, connected; -1 if it could not be.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    // A failed connect closes the socket it opened.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The answer's status line and headers, and its body.
std::pair<std::string, std::string> headAndBody(const std::string& response)
{
    const std::size_t end = response.find("\r\n\r\n");
    if (end == std::string::npos)
        return {response, {}};
    // The head keeps the CR LF that ends its last header line, so header() finds that line's end
    // the same way as any other's.
    return {response.substr(0, end + 2), response.substr(end + 4)};
}

std::string header(const std::string& head, const std::string& name)
{
    // Searching for CR LF before the name skips the status line and matches only whole header
    // names. The value starts 4 plus the name's length past the match, for example 16 for
    // Content-Type.
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + 4 + name.size();
    return head.substr(from, head.find("\r\n", from) - from);
}

// promtool's exit status and output, where it is installed.
std::optional<std::pair<int, QString>> promtool(const QStringList& args, const QByteArray& input = {})
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    // promtool is looked up on the PATH; when it is absent, callers skip its check.
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    // Output and errors are merged so a lint failure shows both. The input is written and the
    // channel closed so promtool sees the end of its input.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    p.write(input);
    p.closeWriteChannel();
    // promtool gets two minutes at most; past that the result is -1 with a message.
    if (!p.waitForFinished(120000))
        return std::make_pair(-1, QStringLiteral("promtool did not finish"));
    return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()));
}

// Stations 01 (answers), 02 (bad checksum) and 03 (mute) polled in turn.
void fillFigures(test::ListeningRig& rig)
{
    // Besides the three stations the comment names, 04 has its noise fault set and the list ends
    // with "[2017", a frame with no end. The metrics test expects both the noise and the cut-frame
    // counts above zero.
    rig.inst.add<sim::SimStation>(0x01);
    rig.inst.add<sim::SimStation>(0x02).faults.badChecksum = true;
    rig.inst.add<sim::SimStation>(0x03).faults.mute = true;
    rig.inst.add<sim::SimStation>(0x04).faults.noise = true;
    rig.master({Poll1, Poll2, Poll3, DeviceRequest('2', 0x04, '7', "FF"), "[2017"});
    // Two seconds of virtual time repeat the polls, so each address is asked at least three times.
    rig.runUntilMs(2000);
}

} // namespace

TEST(CliWatchArgs, ListenAddressesAndWhatTheCommandNeeds)
{
    // Each text is paired with the address ListenAddress must return, or nullptr where it must
    // refuse. A bare port or :port gets the loopback address and host names are kept; IPv6,
    // spaces, underscores, a leading hyphen, a missing port, ports outside 0 to 65535 and signed
    // ports are refused.
    const std::pair<const char*, const char*> listens[] = {
        {"9464", "127.0.0.1:9464"},       {":9464", "127.0.0.1:9464"},
        {"0.0.0.0:80", "0.0.0.0:80"},     {"192.168.1.20:0", "192.168.1.20:0"},
        {"0.0.0.0:65535", "0.0.0.0:65535"}, {"[::1]:9464", nullptr},
        {"localhost:9464", "localhost:9464"}, {"panel-pc.example:0", "panel-pc.example:0"},
        {"-pc:9464", nullptr},            {"pc_1:9464", nullptr},
        {"local host:9464", nullptr},     {"127.0.0.1", nullptr},
        {"127.0.0.1:", nullptr},          {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:-1", nullptr},        {"127.0.0.1:+80", nullptr},
        {"1.2.3:80", nullptr},            {"::1:9464", nullptr},
        {"[127.0.0.1]:9464", nullptr},    {"", nullptr},
    };
    for (const auto& [text, expected] : listens) {
        const std::optional<QString> got = cli::ListenAddress(QString::fromLatin1(text));
        if (expected) {
            EXPECT_EQ(got.value_or(QStringLiteral("(none)")), QString::fromLatin1(expected)) << text;
        } else {
            // The message is streamed only when the check fails, which is when got holds a value,
            // so the dereference always has a value to read.
            EXPECT_FALSE(got) << text << " gave " << got->toStdString();
        }
    }

    test::CliRig rig;
    EXPECT_EQ(rig.run({"watch", "--port", "sim"}), cli::ExitUsage);
    EXPECT_EQ(rig.err, "qndt-cli: watch needs --listen (where Prometheus finds the metrics, such as "
                       "127.0.0.1:9464); see 'qndt-cli watch --help'\n");
    EXPECT_EQ(rig.run({"watch", "--port", "sim", "--listen", "local host:9464"}), cli::ExitUsage);
    EXPECT_TRUE(rig.err.startsWith("qndt-cli: --listen 'local host:9464' is not ADDRESS:PORT")) << rig.err.toStdString();
    // A name that is no address of this computer cannot be listened on.
    EXPECT_EQ(rig.run({"watch", "--port", "sim", "--listen", "no-such-host.invalid:0"}), cli::ExitListen);
    EXPECT_EQ(rig.err, "qndt-cli: cannot serve metrics at no-such-host.invalid:0: no-such-host.invalid is no IPv4 "
                       "address of this computer; choose another with --listen\n");
    // --count is not an option of watch and is refused as usage.
    EXPECT_EQ(rig.run({"watch", "--port", "sim", "--listen", "9464", "--count", "5"}), cli::ExitUsage);
    EXPECT_EQ(rig.run({"watch", "--help"}), cli::ExitDone);
    EXPECT_TRUE(rig.out.startsWith("Usage: qndt-cli watch --port P [--bus device|panel] --listen ADDRESS:PORT\n"));
    // None of the runs in this test wrote a frame to the link.
    EXPECT_TRUE(rig.link.writeLog.empty());
}

TEST(CliWatchMetrics, TheTextReadsBackAgainstTheFormatWithTheFigures)
{
    test::ListeningRig rig;
    fillFigures(rig);
    // The port is marked open so that the port_open gauge reads 1.
    rig.figures.portOpen = true;
    // The rig's figures are turned into text for the port name given, and it is that text that is
    // read back.
    const std::string text = cli::MetricsText(rig.figures, QStringLiteral("/dev/ttyUSB0"));
    std::string error;
    const Families families = parseMetrics(text, &error);
    ASSERT_TRUE(error.empty()) << error << "\n" << text;

    const std::map<std::string, std::string> types = {
        {"qndt_watch_requests_total", "counter"},
        {"qndt_watch_replies_total", "counter"},
        {"qndt_watch_reply_check_failures_total", "counter"},
        {"qndt_watch_missing_replies_total", "counter"},
        {"qndt_watch_turnaround_seconds", "histogram"},
        {"qndt_watch_last_good_reply_timestamp_seconds", "gauge"},
        {"qndt_watch_frames_total", "counter"},
        {"qndt_watch_noise_characters_total", "counter"},
        {"qndt_watch_cut_frames_total", "counter"},
        {"qndt_watch_corrupt_requests_total", "counter"},
        {"qndt_watch_port_open", "gauge"},
        {"qndt_watch_port_losses_total", "counter"},
    };
    // Exactly these twelve families must be present, each with its type and a nonempty HELP.
    ASSERT_EQ(families.size(), types.size());
    for (const auto& [name, type] : types) {
        ASSERT_TRUE(families.count(name)) << name;
        EXPECT_EQ(families.at(name).type, type) << name;
        EXPECT_FALSE(families.at(name).help.empty()) << name;
    }

    // Every figure as it was counted, under its labels.
    for (const auto& [key, f] : rig.figures.addresses) {
        const std::map<std::string, std::string> labels = {{"bus", "device"},
                                                           {"address", Hex2(key.address).toStdString()},
                                                           {"kind", RequestKindLabel(key.kind).toStdString()}};
        EXPECT_EQ(valueOf(families, "qndt_watch_requests_total", labels), double(f.requests));
        EXPECT_EQ(valueOf(families, "qndt_watch_replies_total", labels), double(f.replies));
        EXPECT_EQ(valueOf(families, "qndt_watch_reply_check_failures_total", labels), double(f.failedChecks));
        EXPECT_EQ(valueOf(families, "qndt_watch_missing_replies_total", labels), double(f.missing));
        EXPECT_EQ(valueOf(families, "qndt_watch_turnaround_seconds_count", labels), double(f.replies));
        EXPECT_DOUBLE_EQ(valueOf(families, "qndt_watch_turnaround_seconds_sum", labels), f.turnaround.sumSeconds());
    }
    EXPECT_EQ(rig.figures.addresses.size(), 4u);
    // 01 answers, 02 fails its check, 03 is mute: all asked alike.
    const double asked = valueOf(families, "qndt_watch_requests_total", device("01"));
    // 01 answers every poll, every reply from 02 fails its check, and every reply from 03 is
    // missing, so all three equal the same request count.
    EXPECT_GE(asked, 3);
    EXPECT_EQ(valueOf(families, "qndt_watch_replies_total", device("01")), asked);
    EXPECT_EQ(valueOf(families, "qndt_watch_reply_check_failures_total", device("02")), asked);
    EXPECT_EQ(valueOf(families, "qndt_watch_missing_replies_total", device("03")), asked);
    // Turnaround: the station's 2 ms and its reply's 2.1 ms.
    EXPECT_EQ(valueOf(families, "qndt_watch_turnaround_seconds_bucket",
                      {{"address", "01"}, {"le", "0.0025"}}), 0);
    EXPECT_EQ(valueOf(families, "qndt_watch_turnaround_seconds_bucket",
                      {{"address", "01"}, {"le", "0.005"}}), asked);
    // Only what answered well has a time it did so: its last poll began at
    // 12:00:01.550, its reply ended a few milliseconds later.
    const double last = valueOf(families, "qndt_watch_last_good_reply_timestamp_seconds", device("01"));
    // The bounds span 10 ms from the start of the last poll given in the comment above.
    EXPECT_GT(last, 1714564801.55);
    EXPECT_LT(last, 1714564801.56);
    // Stations without a good reply serve no timestamp sample, so valueOf returns NaN for them.
    EXPECT_TRUE(std::isnan(valueOf(families, "qndt_watch_last_good_reply_timestamp_seconds", device("02"))));
    EXPECT_TRUE(std::isnan(valueOf(families, "qndt_watch_last_good_reply_timestamp_seconds", device("03"))));
    const BusFigures& bus = rig.figures.buses.at(BusChannel::Blue);
    EXPECT_EQ(valueOf(families, "qndt_watch_frames_total", {{"bus", "device"}}), double(bus.frames));
    EXPECT_EQ(valueOf(families, "qndt_watch_noise_characters_total", {{"bus", "device"}}), double(bus.noiseChars));
    EXPECT_GT(bus.noiseChars, 0u);
    EXPECT_EQ(valueOf(families, "qndt_watch_cut_frames_total", {{"bus", "device"}}), double(bus.cutFrames));
    EXPECT_GT(bus.cutFrames, 0u);
    // The port sample carries the port name that was passed to MetricsText.
    EXPECT_EQ(valueOf(families, "qndt_watch_port_open", {{"port", "/dev/ttyUSB0"}}), 1);
    EXPECT_EQ(valueOf(families, "qndt_watch_port_losses_total", {{"port", "/dev/ttyUSB0"}}), 0);

    // Prometheus' own linter, where it is installed, has nothing to say either.
    if (const auto lint = promtool({"check", "metrics"}, QByteArray::fromStdString(text))) {
        // A zero exit status means promtool found nothing to report.
        EXPECT_EQ(lint->first, 0) << lint->second.toStdString();
    }
}

TEST(CliWatchMetrics, TheReaderRejectsWhatTheFormatForbids)
{
    // Each text breaks one rule that parseMetrics checks, and each must leave a message in error.
    const char* broken[] = {
        "a_total 1\n",                                                           // no TYPE
        "# TYPE a_total counter\na_total{x=\"1} 1\n",                            // unclosed value
        "# TYPE a_total counter\na_total{x=1} 1\n",                              // unquoted value
        "# TYPE a_total counter\na_total 1",                                     // no final line end
        "# TYPE a_total counter\na_total one\n",                                 // not a number
        "# TYPE a counter\na 1\n",                                               // counter not _total
        "# TYPE a_total counter\n# TYPE b gauge\na_total 1\nb 1\na_total{x=\"y\"} 1\n",  // interleaved
        "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_count 1\nh_sum 0\n",  // falls
        "# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_count 1\nh_sum 0\n",       // no +Inf
        "# TYPE g gauge\ng 1\ng 2\n",                                            // series twice
    };
    for (const char* text : broken) {
        std::string error;
        parseMetrics(text, &error);
        EXPECT_FALSE(error.empty()) << text;
    }
}

// On the virtual clock: figures served over HTTP while the watch runs, the
// port pulled at 1 s and back at 1.5 s, the watch stopped at 3 s.
TEST(CliWatch, ServesTheFiguresAndRidesOutALostPort)
{
    test::CliRig rig;
    rig.inst.add<sim::SimStation>(0x01);
    rig.inst.add<sim::SimStation>(0x02).faults.mute = true;
    // Two polls alternate on the Blue channel; the expectation below counts one poll of 01 every
    // 200 ms.
    rig.inst.addMaster(BusChannel::Blue, 100, {Poll1, Poll2}, 50000).onlyInCaptureMode = true;
    std::vector<Families> scrapes;
    std::string error;
    auto scrape = [&] {
        // Reads the port from what the watch has printed so far, fetches /metrics over real HTTP
        // and parses the answer strictly.
        const std::string body = metricsBody(servedPort(rig.out));
        scrapes.push_back(parseMetrics(body, &error));
        EXPECT_TRUE(error.empty()) << error << "\n" << body;
    };
    std::vector<std::int64_t> steps = {1000, 1500, 3000};
    // Called as the virtual clock runs. Each time it passes the next step, the output is flushed
    // so servedPort can see the start line, and a scrape is taken.
    rig.interruptWhen = [&] {
        if (steps.empty() || rig.nowMs() < steps.front())
            return false;
        rig.outStream.flush();
        scrape();
        steps.erase(steps.begin());
        // The 1 s scrape comes before the unplug, and the 1.5 s scrape while the port is gone,
        // before it is made available again. Returning true after the third scrape ends the watch.
        if (steps.size() == 2)
            rig.link.unplug();
        else if (steps.size() == 1)
            rig.link.setAvailable(true);
        return steps.empty();
    };
    // Port 0 lets the system pick a free port, and the watch prints the one it got.
    ASSERT_EQ(rig.run({"watch", "--port", "sim", "--listen", "127.0.0.1:0"}), cli::ExitDone) << rig.err.toStdString();
    ASSERT_EQ(scrapes.size(), 3u);
    EXPECT_TRUE(rig.link.writeLog.empty());  // it only listens
    EXPECT_FALSE(rig.link.dtr());

    const std::map<std::string, std::string> port = {{"port", "sim"}};
    const double first = valueOf(scrapes[0], "qndt_watch_requests_total", device("01"));
    EXPECT_GE(first, 4);  // every 200 ms from 50 ms
    EXPECT_EQ(valueOf(scrapes[0], "qndt_watch_replies_total", device("01")), first);
    EXPECT_GE(valueOf(scrapes[0], "qndt_watch_missing_replies_total", device("02")), 4);
    EXPECT_EQ(valueOf(scrapes[0], "qndt_watch_port_open", port), 1);
    EXPECT_EQ(valueOf(scrapes[0], "qndt_watch_port_losses_total", port), 0);
    // While lost: said so, and nothing counted against the devices.
    EXPECT_EQ(valueOf(scrapes[1], "qndt_watch_port_open", port), 0);
    EXPECT_EQ(valueOf(scrapes[1], "qndt_watch_port_losses_total", port), 1);
    // While the port is lost nothing is counted: 01's requests stay at the first scrape's figure
    // and no missing reply is added.
    EXPECT_EQ(valueOf(scrapes[1], "qndt_watch_requests_total", device("01")), first);
    EXPECT_EQ(valueOf(scrapes[1], "qndt_watch_missing_replies_total", device("01")), 0);
    // Back and counting, without a restart.
    EXPECT_EQ(valueOf(scrapes[2], "qndt_watch_port_open", port), 1);
    EXPECT_EQ(valueOf(scrapes[2], "qndt_watch_port_losses_total", port), 1);
    // At least four more polls of 01 are counted after the port's return, on top of the earlier
    // total.
    EXPECT_GE(valueOf(scrapes[2], "qndt_watch_requests_total", device("01")), first + 4);
    EXPECT_EQ(valueOf(scrapes[2], "qndt_watch_missing_replies_total", device("01")), 0);

    // The loss is reported once, on stderr. stdout holds only the start line, the return line and
    // the end line.
    EXPECT_EQ(rig.err, "qndt-cli: lost port sim (unplugged?); trying it again every 1 s\n");
    const QStringList lines = rig.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << rig.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("watching the Blue Channel (Pallix Devices) on sim; metrics at http://127.0.0.1:"));
    EXPECT_EQ(lines[1], "port sim is back; watching again");
    EXPECT_TRUE(lines[2].startsWith("watch ended: ")) << lines[2].toStdString();
}

TEST(CliWatchExecutable, ServesTheSimulatedInstallationAndEndsCleanlyOnSigterm)
{
    QProcess watch;
    // QNDT_CLI_EXE is the built executable, and its first line of output names the port the system
    // picked.
    watch.start(QStringLiteral(QNDT_CLI_EXE), {"watch", "--port", "sim", "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(watch.waitForReadyRead(20000)) << watch.readAllStandardError().toStdString();
    const QString started = QString::fromUtf8(watch.readLine());
    const int port = servedPort(started);
    ASSERT_GT(port, 0) << started.toStdString();

    // The demonstration's panels poll station 01 every 750 ms.
    double polls = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is written as !(polls >= 2) so that NaN, from a failed scrape or an absent
    // series, keeps the loop waiting; it gives up after 20 s.
    while (!(polls >= 2) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string error;
        const Families f = parseMetrics(metricsBody(port), &error);
        polls = valueOf(f, "qndt_watch_requests_total", device("01"));
    }
    EXPECT_GE(polls, 2);

    // A second watch cannot have the same address.
    QProcess second;
    // A bare port number means the loopback address with that port, which the first watch already
    // holds.
    second.start(QStringLiteral(QNDT_CLI_EXE), {"watch", "--port", "sim", "--listen", QStringLiteral("%1").arg(port)});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), cli::ExitListen);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()),
              QStringLiteral("qndt-cli: cannot serve metrics at 127.0.0.1:%1: the address is not this computer's or "
                             "the port is in use; choose another with --listen\n")
                  .arg(port));

    watch.terminate();  // SIGTERM, as systemd stops a service
    ASSERT_TRUE(watch.waitForFinished(20000));
    EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.exitCode(), 0);
    // Whatever it printed after its first line must begin with "watch ended: ".
    EXPECT_TRUE(QString::fromUtf8(watch.readAllStandardOutput()).startsWith("watch ended: "));
}

// Every interface: where the metrics can be reached, the real port, and a
// word that anyone who reaches it reads them.
TEST(CliWatch, OnEveryInterfaceItSaysWhereAndWarns)
{
    test::CliRig rig;
    // Stops at 200 ms of virtual time, since only the start line and the warning are checked.
    rig.interruptWhen = [&] { return rig.nowMs() >= 200; };
    ASSERT_EQ(rig.run({"watch", "--port", "sim", "--listen", "0.0.0.0:0"}), cli::ExitDone) << rig.err.toStdString();
    const auto m = QRegularExpression(R"(^watching the Blue Channel \(Pallix Devices\) on sim; metrics at )"
                                      R"(http://127\.0\.0\.1:(\d+)/metrics and port (\d+) of every other address of )"
                                      R"(this computer\n)")
                       .match(rig.out);
    ASSERT_TRUE(m.hasMatch()) << rig.out.toStdString();
    // The loopback URL and the line for every other address name the same port, and it is a real
    // port above zero.
    EXPECT_EQ(m.captured(1), m.captured(2));
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_EQ(rig.err, QStringLiteral("qndt-cli: the metrics carry no password and anyone who reaches port %1 of this "
                                      "computer reads them: keep that port to the service network (a firewall), or "
                                      "give --listen one address\n")
                           .arg(m.captured(1)));
}

// Sixteen sockets that connect and say nothing and four that send a request a
// character at a time leave Prometheus' scrapes answered; HEAD answers as
// GET does, / says where the metrics are, any other path is not found. The
// watch listens by a host name.
TEST(CliWatchExecutable, IdleAndSlowClientsLeaveTheScrapesAnswered)
{
    QProcess watch;
    watch.start(QStringLiteral(QNDT_CLI_EXE), {"watch", "--port", "sim", "--listen", "localhost:0"});
    ASSERT_TRUE(watch.waitForReadyRead(20000)) << watch.readAllStandardError().toStdString();
    const QString started = QString::fromUtf8(watch.readLine());
    // Listening by the host name localhost, the start line names it and adds in brackets the
    // address it resolved to.
    EXPECT_TRUE(QRegularExpression(R"(metrics at http://localhost:\d+/metrics \(127\.0\.0\.1\)\n$)").match(started).hasMatch())
        << started.toStdString();
    const int port = servedPort(started);
    ASSERT_GT(port, 0) << started.toStdString();

    std::vector<int> idle;
    // Sixteen connections that never send anything. connectTo gives -1 when one fails, and the
    // cleanup skips those.
    for (int i = 0; i < 16; ++i)
        idle.push_back(connectTo(port));
    std::atomic<bool> stop {false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 4; ++i)
        slow.emplace_back([&] {
            const int fd = connectTo(port);
            // The request lacks the blank line that ends headers, and k wraps around, so these
            // clients keep sending without ever completing a request until stop is set.
            const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: slow";
            for (std::size_t k = 0; fd >= 0 && !stop; k = (k + 1) % request.size()) {
                // MSG_NOSIGNAL stops a connection closed by the watch from raising SIGPIPE in the
                // test; the thread simply ends.
                if (::send(fd, &request[k], 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (fd >= 0)
                ::close(fd);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all of them in before the scrapes

    // Each answered well within the five seconds httpGet waits.
    std::string type;
    for (int scrape = 0; scrape < 3; ++scrape) {
        const auto [head, body] = headAndBody(httpGet(port));
        // The answer comes as HTTP/1.1 even though httpGet asks in HTTP/1.0, and its body must
        // parse strictly.
        EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << "scrape " << scrape << ": " << head;
        std::string error;
        parseMetrics(body, &error);
        EXPECT_TRUE(error.empty()) << error;
        type = header(head, "Content-Type");
    }
    EXPECT_FALSE(type.empty());
    // HEAD gets the same status and Content-Type as GET, but no body.
    const auto [head, body] = headAndBody(httpGet(port, "/metrics", "HEAD"));
    EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << head;
    EXPECT_EQ(header(head, "Content-Type"), type);
    EXPECT_TRUE(body.empty());
    const auto [rootHead, rootBody] = headAndBody(httpGet(port, "/"));
    EXPECT_EQ(rootHead.rfind("HTTP/1.1 200 ", 0), 0u) << rootHead;
    EXPECT_NE(rootBody.find("/metrics"), std::string::npos) << rootBody;
    // Paths near /metrics, and unrelated ones, get 404 and no metric text.
    for (const char* path : {"/other", "/metrics/x", "/metricsx", "/favicon.ico"}) {
        const auto [notHead, notBody] = headAndBody(httpGet(port, path));
        EXPECT_EQ(notHead.rfind("HTTP/1.1 404 ", 0), 0u) << path << ": " << notHead;
        EXPECT_EQ(notBody.find("qndt_watch_"), std::string::npos) << path;
    }

    // The slow clients are stopped before they are joined, then the idle sockets are closed, and
    // only then is the watch ended.
    stop = true;
    for (std::thread& t : slow)
        t.join();
    for (const int fd : idle)
        if (fd >= 0)
            ::close(fd);
    watch.terminate();
    ASSERT_TRUE(watch.waitForFinished(20000));
    EXPECT_EQ(watch.exitCode(), 0);
}

TEST(CliWatchRules, NameOnlyWhatTheWatchServes)
{
    // QNDT_SOURCE_DIR points at the source tree, and the alert rules file is read as plain text.
    const QString rules = QStringLiteral(QNDT_SOURCE_DIR "/docs/watch-alerts.yml");
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());

    test::ListeningRig rig;
    fillFigures(rig);
    std::string error;
    // Names are taken from a real metrics text and from its samples, so suffixed names such as
    // _bucket count as served, not only family names.
    const Families served = parseMetrics(cli::MetricsText(rig.figures, QStringLiteral("sim")), &error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::string> names;
    for (const auto& [family, f] : served)
        for (const Sample& s : f.samples)
            names.insert(s.name);
    int named = 0;
    // The lookarounds make each hit a whole name: text preceded or followed by a word character or
    // a colon is not taken as a name.
    auto it = QRegularExpression(QStringLiteral(R"((?<![\w:])qndt_watch_[a-z_]+(?![\w:]))")).globalMatch(text);
    while (it.hasNext()) {
        const std::string name = it.next().captured().toStdString();
        EXPECT_TRUE(names.count(name)) << name << " is not something the watch serves";
        ++named;
    }
    // At least five names must be found, so an empty or renamed file does not pass unnoticed.
    EXPECT_GE(named, 5);
    // promtool checks them and runs their unit tests in the ctest watch_alert_rules.
}
