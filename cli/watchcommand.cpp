// watch: the monitors' capture, each request paired with its reply, and the
// figures served to Prometheus for as long as the service runs.
#include "clock.h"
#include "commands.h"
#include "passivepairing.h"
#include "watch.h"

#include <prometheus/exposer.h>

#include <CivetServer.h>

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>

namespace qndt::cli {

namespace {

// How often a quiet bus is left to check for a stop or a lost port.
constexpr int QuietCheckMs = 100;
// How often a lost port is tried again.
constexpr int ReopenEveryMs = 1000;
// Characters taken in one go, so a scrape never waits long for the lock.
constexpr int CharsPerLock = 256;
// Each connection holds a thread of the web server until its request is in,
// so there are threads enough for a few idle or slow clients besides
// Prometheus, and a request gets a second to arrive whole (a scraper sends it
// at once).
constexpr int ScrapeThreads = 32;
constexpr int RequestTimeoutMs = 1000;
const char* const MetricsPath = "/metrics";
// As prometheus-cpp's handler answers GET /metrics.
const char* const MetricsType = "text/plain; charset=utf-8";

void answer(mg_connection* conn, const char* status, const char* type, const std::string& body, bool withBody)
{
    mg_printf(conn, "HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
              status, type, body.size());
    if (withBody)
        mg_write(conn, body.data(), body.size());
}

// What the exposer's handler leaves out: GET /metrics is its own; HEAD
// /metrics answers as GET does, without the figures; / says where they are;
// every other path is not found.
int beginRequest(mg_connection* conn)
{
    const mg_request_info* request = mg_get_request_info(conn);
    const char* path = request->local_uri ? request->local_uri : "";
    const bool head = std::strcmp(request->request_method, "HEAD") == 0;
    if (std::strcmp(path, MetricsPath) == 0) {
        if (!head)
            return 0;
        mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nConnection: close\r\n\r\n", MetricsType);
        return 200;
    }
    const char* text = "The figures of qndt-cli watch, in Prometheus' text format, are at /metrics.\n";
    if (std::strcmp(path, "/") == 0) {
        answer(conn, "200 OK", "text/plain; charset=utf-8", text, !head);
        return 200;
    }
    answer(conn, "404 Not Found", "text/plain; charset=utf-8", std::string("Not found. ") + text, !head);
    return 404;
}

// The IPv4 address a host name of --listen stands for, or nothing.
std::optional<QString> resolved(const QString& host)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

class Watch {
public:
    explicit Watch(Session& s) : s_(s), link_(s.mod.comQN), channel_(s.args.bus) {}

    int run()
    {
        figures_.buses[channel_];
        figures_.portOpen = true;
        const auto metrics = std::make_shared<WatchMetrics>(figures_, mutex_, s_.port.given);
        const QString& listenAt = s_.args.listen;
        const QString host = listenAt.left(listenAt.lastIndexOf(QLatin1Char(':')));
        const std::optional<QString> address = resolved(host);
        if (!address) {
            s_.error(QStringLiteral("cannot serve metrics at %1: %2 is no IPv4 address of this computer; choose "
                                    "another with --listen")
                         .arg(listenAt, host));
            return ExitListen;
        }
        std::unique_ptr<prometheus::Exposer> exposer;
        try {
            CivetCallbacks callbacks;
            callbacks.begin_request = beginRequest;
            const QString bind = *address + listenAt.mid(listenAt.lastIndexOf(QLatin1Char(':')));
            exposer = std::make_unique<prometheus::Exposer>(
                std::vector<std::string> {"listening_ports", bind.toStdString(), "num_threads",
                                          std::to_string(ScrapeThreads), "request_timeout_ms",
                                          std::to_string(RequestTimeoutMs), "enable_keep_alive", "no"},
                &callbacks);
        } catch (const std::exception&) {
            s_.error(QStringLiteral("cannot serve metrics at %1: the address is not this computer's or the port "
                                    "is in use; choose another with --listen")
                         .arg(listenAt));
            return ExitListen;
        }
        exposer->RegisterCollectable(metrics, MetricsPath);
        EnterCapture(s_);
        const std::vector<int> ports = exposer->GetListeningPorts();
        const int port = ports.empty() ? listenAt.mid(listenAt.lastIndexOf(QLatin1Char(':')) + 1).toInt() : ports.front();
        s_.out() << QStringLiteral("watching the %1 on %2; metrics at %3\n")
                        .arg(busName(), s_.port.display(), servedAt(host, *address, port));
        if (*address == QLatin1String("0.0.0.0"))
            SayError(s_.env, QStringLiteral("the metrics carry no password and anyone who reaches port %1 of this "
                                            "computer reads them: keep that port to the service network (a "
                                            "firewall), or give --listen one address")
                                 .arg(port));
        // What it says goes out as it happens; a write that fails ends it.
        bool writing = s_.outputOk();
        while (writing && !stopped()) {
            if (link_.lost())
                writing = reopen();
            else
                listen();
        }
        // Only this thread changes the figures, so it reads them without the lock.
        const QString ended = QStringLiteral("watch ended: %1\n").arg(totals());
        if (writing)
            s_.out() << ended;
        // A stop while nobody read standard output: the totals where they can be read.
        if (s_.summaryAfterBlockedOutput(ended))
            return ExitInterrupted;
        return s_.outputOk() ? ExitDone : ExitOutput;
    }

private:
    bool stopped() const { return s_.env.isInterrupted(); }

    QString busName() const
    {
        return DeviceBusName(channel_ == BusChannel::Brown ? DeviceKind::Panel : DeviceKind::Station);
    }

    // Where the metrics can be reached, with the port actually bound (asked
    // for 0, the system chose).
    static QString servedAt(const QString& host, const QString& address, int port)
    {
        if (address == QLatin1String("0.0.0.0"))
            return QStringLiteral("http://127.0.0.1:%1/metrics and port %1 of every other address of this computer")
                .arg(port);
        const QString url = QStringLiteral("http://%1:%2/metrics").arg(host).arg(port);
        return host == address ? url : QStringLiteral("%1 (%2)").arg(url, address);
    }

    void listen()
    {
        Clock& clock = s_.env.clock;
        if (!link_.waitForCharacters(1, clock.nowUs() + std::int64_t(QuietCheckMs) * 1000))
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        for (int n = 0; n < CharsPerLock && link_.waitingCount() > 0; ++n) {
            const QByteArray ch = link_.read();
            pairing_.take(ch, link_.lastReadArrivalUs() / 1000, channel_);
        }
    }

    // The port went away (an adapter pulled out): say so in the figures and
    // try it again until it is back or the watch is stopped. False when
    // standard output failed meanwhile.
    bool reopen()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            figures_.portOpen = false;
            ++figures_.portLosses;
            pairing_.restart();
        }
        s_.error(QStringLiteral("lost port %1 (unplugged?); trying it again every %2 s")
                     .arg(s_.port.display())
                     .arg(ReopenEveryMs / 1000));
        link_.close();
        Clock& clock = s_.env.clock;
        for (;;) {
            const std::int64_t tryAtUs = clock.nowUs() + std::int64_t(ReopenEveryMs) * 1000;
            while (clock.nowUs() < tryAtUs) {
                if (stopped())
                    return true;
                clock.sleepUntil(std::min(tryAtUs, clock.nowUs() + std::int64_t(QuietCheckMs) * 1000));
            }
            if (link_.open().ok())
                break;
        }
        EnterCapture(s_);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            figures_.portOpen = true;
        }
        s_.out() << QStringLiteral("port %1 is back; watching again\n").arg(s_.port.display());
        return s_.outputOk();
    }

    QString totals() const
    {
        std::uint64_t requests = 0, replies = 0, missing = 0;
        for (const auto& [key, a] : figures_.addresses) {
            requests += a.requests;
            replies += a.replies;
            missing += a.missing;
        }
        const BusFigures& bus = figures_.buses.at(channel_);
        return QStringLiteral("%1 frames, %2 requests, %3 replies, %4 missing, %5 noise characters")
            .arg(bus.frames)
            .arg(requests)
            .arg(replies)
            .arg(missing)
            .arg(bus.noiseChars);
    }

    Session& s_;
    SerialLink& link_;
    const BusChannel channel_;
    std::mutex mutex_;
    WatchFigures figures_;
    PassivePairing pairing_ {figures_, s_.env.wallAnchorMs};
};

} // namespace

int RunWatch(Session& s)
{
    return Watch(s).run();
}

} // namespace qndt::cli
