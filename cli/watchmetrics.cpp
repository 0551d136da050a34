/*
 * Builds Prometheus metric families from the watch's figures. These are per-address counters, a
 * turnaround histogram and a last-good-reply gauge, per-bus counters, and an open flag and a loss
 * count labelled with the port. MetricFamilies assembles them in a fixed order, and MetricsText
 * renders that list in the text format. WatchMetrics::Collect calls MetricFamilies under the
 * watch's mutex, so an exposer thread never reads figures the watch is halfway through changing.
 * The small helpers build labels and single samples. perAddress takes a sample callable that can
 * return nothing, which leaves that address out of the family.
 */
#include "watch.h"

#include "hexcodec.h"

#include <prometheus/text_serializer.h>

#include <limits>
#include <sstream>

namespace qndt::cli {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Each QString value becomes a std::string, and the labels keep the order they are given in.
std::vector<ClientMetric::Label> labels(std::initializer_list<std::pair<const char*, QString>> pairs)
{
    std::vector<ClientMetric::Label> out;
    for (const auto& [name, value] : pairs)
        out.push_back({name, value.toStdString()});
    return out;
}

// Every per-address sample carries the same three labels: bus, address as Hex2 spells it, and
// kind.
std::vector<ClientMetric::Label> addressLabels(const AddressKey& key)
{
    return labels({{"bus", BusLabel(key.bus)},
                   {"address", QString::fromLatin1(Hex2(key.address))},
                   {"kind", RequestKindLabel(key.kind)}});
}

ClientMetric counter(std::vector<ClientMetric::Label> l, std::uint64_t value)
{
    ClientMetric m;
    m.label = std::move(l);
    // The count becomes a double, which holds integers exactly only up to 2^53.
    m.counter.value = double(value);
    return m;
}

ClientMetric gauge(std::vector<ClientMetric::Label> l, double value)
{
    ClientMetric m;
    m.label = std::move(l);
    m.gauge.value = value;
    return m;
}

ClientMetric histogram(std::vector<ClientMetric::Label> l, const TurnaroundTimes& times)
{
    ClientMetric m;
    m.label = std::move(l);
    m.histogram.sample_count = times.count;
    m.histogram.sample_sum = times.sumSeconds();
    // Buckets are cumulative. With counts {3, 2, 1} and bounds {0.01, 0.05}, the buckets are (3,
    // 0.01), (5, 0.05) and (6, +Inf).
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < times.counts.size(); ++i) {
        cumulative += times.counts[i];
        // A count with no bound of its own falls in the +Inf bucket.
        const double bound =
            i < TurnaroundBoundsSeconds.size() ? TurnaroundBoundsSeconds[i] : std::numeric_limits<double>::infinity();
        m.histogram.bucket.push_back({cumulative, bound});
    }
    return m;
}

MetricFamily family(const char* name, const char* help, MetricType type)
{
    // The family starts with no samples, and the caller appends them.
    return MetricFamily {name, help, type, {}};
}

// One family per figure of AddressFigures, a sample per address and kind.
template <class Sample>
MetricFamily perAddress(const WatchFigures& figures, const char* name, const char* help, MetricType type,
                        Sample sample)
{
    MetricFamily f = family(name, help, type);
    // The order of the samples follows the iteration order of figures.addresses.
    for (const auto& [key, a] : figures.addresses)
        if (std::optional<ClientMetric> m = sample(addressLabels(key), a))
            f.metric.push_back(std::move(*m));
    return f;
}

// The member pointer picks which BusFigures field is reported, and the family is always a counter
// with a single bus label.
MetricFamily perBus(const WatchFigures& figures, const char* name, const char* help,
                    std::uint64_t BusFigures::*figure)
{
    MetricFamily f = family(name, help, MetricType::Counter);
    for (const auto& [bus, b] : figures.buses)
        f.metric.push_back(counter(labels({{"bus", BusLabel(bus)}}), b.*figure));
    return f;
}

// Turns one AddressFigures field into a sample callable for perAddress that always yields a
// sample.
template <std::uint64_t AddressFigures::*Figure>
std::optional<ClientMetric> countOf(std::vector<ClientMetric::Label> l, const AddressFigures& a)
{
    return counter(std::move(l), a.*Figure);
}

} // namespace

std::vector<MetricFamily> MetricFamilies(const WatchFigures& figures, const QString& port)
{
    std::vector<MetricFamily> out;
    out.push_back(perAddress(figures, "qndt_watch_requests_total",
                             "Requests heard, per address and kind of request", MetricType::Counter,
                             countOf<&AddressFigures::requests>));
    out.push_back(perAddress(figures, "qndt_watch_replies_total",
                             "Replies that ended within their request's reply window, whether or not they passed "
                             "their check",
                             MetricType::Counter, countOf<&AddressFigures::replies>));
    out.push_back(perAddress(figures, "qndt_watch_reply_check_failures_total",
                             "Replies within the window that failed their check (checksum, or a poll's answer "
                             "character)",
                             MetricType::Counter, countOf<&AddressFigures::failedChecks>));
    out.push_back(perAddress(figures, "qndt_watch_missing_replies_total",
                             "Requests with no reply within their reply window (a late reply is none)",
                             MetricType::Counter, countOf<&AddressFigures::missing>));
    out.push_back(perAddress(figures, "qndt_watch_turnaround_seconds",
                             "Turnaround: from the request's last character heard to the last character of its "
                             "reply",
                             MetricType::Histogram,
                             [](auto l, const AddressFigures& a) -> std::optional<ClientMetric> {
                                 return histogram(std::move(l), a.turnaround);
                             }));
    out.push_back(perAddress(figures, "qndt_watch_last_good_reply_timestamp_seconds",
                             "When the address last gave a reply that passed its check, in seconds since the epoch",
                             MetricType::Gauge,
                             [](auto l, const AddressFigures& a) -> std::optional<ClientMetric> {
                                 // An address without a good reply yet gets no sample at all,
                                 // rather than a zero timestamp.
                                 if (!a.lastGoodReplyWallMs)
                                     return std::nullopt;
                                 // Milliseconds become seconds, so 1500 ms gives 1.5.
                                 return gauge(std::move(l), double(*a.lastGoodReplyWallMs) / 1000.0);
                             }));
    out.push_back(perBus(figures, "qndt_watch_frames_total", "Frames heard (everything begun with \"[\")",
                         &BusFigures::frames));
    out.push_back(perBus(figures, "qndt_watch_noise_characters_total",
                         "Characters heard that belong to no frame", &BusFigures::noiseChars));
    out.push_back(perBus(figures, "qndt_watch_cut_frames_total", "Frames the next frame began inside",
                         &BusFigures::cutFrames));
    out.push_back(perBus(figures, "qndt_watch_corrupt_requests_total",
                         "Requests failing their own check, which no device takes; not counted per address",
                         &BusFigures::corruptRequests));
    MetricFamily open = family("qndt_watch_port_open", "1 while the serial port is open, 0 while it is lost",
                               MetricType::Gauge);
    // The gauge is 1 while the port is open and 0 while it is lost.
    open.metric.push_back(gauge(labels({{"port", port}}), figures.portOpen ? 1 : 0));
    out.push_back(std::move(open));
    MetricFamily losses = family("qndt_watch_port_losses_total", "Times the serial port went away",
                                 MetricType::Counter);
    losses.metric.push_back(counter(labels({{"port", port}}), figures.portLosses));
    out.push_back(std::move(losses));
    return out;
}

std::string MetricsText(const WatchFigures& figures, const QString& port)
{
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, MetricFamilies(figures, port));
    return text.str();
}

std::vector<MetricFamily> WatchMetrics::Collect() const
{
    // The lock is held only while the vector is built. The vector holds values copied from the
    // figures, so the exposer can serialize it after the lock is released.
    const std::lock_guard<std::mutex> lock(mutex_);
    return MetricFamilies(figures_, port_);
}

} // namespace qndt::cli
