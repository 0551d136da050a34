// watch: the monitors' capture, each request paired with its reply, and the
// figures served to Prometheus for as long as the service runs.
#include "clock.h"
#include "commands.h"
#include "passivepairing.h"
#include "watch.h"

#include <prometheus/exposer.h>

#include <memory>

namespace qndt::cli {

namespace {

// How often a quiet bus is left to check for a stop or a lost port.
constexpr int QuietCheckMs = 100;
// How often a lost port is tried again.
constexpr int ReopenEveryMs = 1000;
// Characters taken in one go, so a scrape never waits long for the lock.
constexpr int CharsPerLock = 256;
// Threads that answer scrapes: one more than Prometheus itself needs.
constexpr std::size_t ScrapeThreads = 2;

class Watch {
public:
    explicit Watch(Session& s) : s_(s), link_(s.mod.comQN), channel_(s.args.bus) {}

    int run()
    {
        figures_.buses[channel_];
        figures_.portOpen = true;
        const auto metrics = std::make_shared<WatchMetrics>(figures_, mutex_, s_.port.given);
        std::unique_ptr<prometheus::Exposer> exposer;
        try {
            exposer = std::make_unique<prometheus::Exposer>(s_.args.listen.toStdString(), ScrapeThreads);
        } catch (const std::exception&) {
            s_.error(QStringLiteral("cannot serve metrics at %1: the address is not this computer's or the port "
                                    "is in use; choose another with --listen")
                         .arg(s_.args.listen));
            return ExitListen;
        }
        exposer->RegisterCollectable(metrics);
        EnterCapture(s_);
        s_.out() << QStringLiteral("watching the %1 on %2; metrics at http://%3/metrics\n")
                        .arg(busName(), s_.port.display(), servedAt(*exposer));
        // What it says goes out as it happens; a write that fails ends it.
        bool writing = s_.outputOk();
        while (writing && !stopped()) {
            if (link_.lost())
                writing = reopen();
            else
                listen();
        }
        if (!writing)
            return ExitOutput;
        const std::lock_guard<std::mutex> lock(mutex_);
        s_.out() << QStringLiteral("watch ended: %1\n").arg(totals());
        return ExitDone;
    }

private:
    bool stopped() const { return s_.env.isInterrupted(); }

    QString busName() const
    {
        return DeviceBusName(channel_ == BusChannel::Brown ? DeviceKind::Panel : DeviceKind::Station);
    }

    // The address with the port actually bound (asked for 0, the system chose).
    QString servedAt(const prometheus::Exposer& exposer) const
    {
        const QString& listen = s_.args.listen;
        const std::vector<int> ports = exposer.GetListeningPorts();
        const QString host = listen.left(listen.lastIndexOf(QLatin1Char(':')));
        return ports.empty() ? listen : QStringLiteral("%1:%2").arg(host).arg(ports.front());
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
