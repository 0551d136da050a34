#pragma once

// qndt-cli watch: the figures of a bus it only listens to, served to
// Prometheus through prometheus-cpp's pull support.

#include "watchfigures.h"
#include "watchlisten.h"

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qndt::cli {

// The figures as metric families; port names the serial port.
std::vector<prometheus::MetricFamily> MetricFamilies(const WatchFigures& figures, const QString& port);
// The same in Prometheus' text format, as /metrics serves it.
std::string MetricsText(const WatchFigures& figures, const QString& port);

// What the exposer's threads read while the watch counts: the figures, under
// the lock the watch holds while it changes them.
class WatchMetrics final : public prometheus::Collectable {
public:
    WatchMetrics(const WatchFigures& figures, std::mutex& mutex, QString port)
        : figures_(figures), mutex_(mutex), port_(std::move(port))
    {
    }
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    const WatchFigures& figures_;
    std::mutex& mutex_;
    QString port_;
};

} // namespace qndt::cli
