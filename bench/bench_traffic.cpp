// What the journal of exchanges costs: per transaction when nobody looks,
// and the processor's share of a real-clock scan with and without a traffic
// window watching it.
#include "benchrig.h"
#include "clock.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "messageboxes.h"
#include "scanengine.h"
#include "trafficwindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace qndt;
using namespace qndt::bench;

namespace {

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The journal's own work for one exchange of a status poll: its request, an
// eight-character reply with arrival times, the verdict.
double journalNsPerExchange()
{
    Journal j;
    const QByteArray request = "[2701FF5C]";
    const char reply[] = "[0012AB]";
    std::int64_t arrivals[8];
    double best = 1e30;
    for (int batch = 0; batch < 10; ++batch) {
        constexpr int N = 200000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < N; ++i) {
            const std::int64_t sent = std::int64_t(i) * 7000;
            for (int k = 0; k < 8; ++k)
                arrivals[k] = sent + 4600 + 260 * k;
            Exchange& x = j.begin(BusChannel::Blue, request, sent, 8, 25);
            x.addReply(reply, 8, arrivals);
            x.verdict = Verdict::Good;
            x.replyUs = 6700;
            j.commit();
        }
        best = std::min(best, double(t.nsecsElapsed()) / N);
    }
    return best;
}

// One transaction against the demonstration installation on the virtual
// clock, journal included (best of ten batches), in nanoseconds.
double transactionNs()
{
    Rig<VirtualClock> rig(true);
    double best = 1e30;
    for (int batch = 0; batch < 10; ++batch) {
        constexpr int Cycles = 2000;
        QElapsedTimer t;
        t.start();
        for (int c = 0; c < Cycles; ++c)
            cycle(rig.mod);
        best = std::min(best, double(t.nsecsElapsed()) / (Cycles * DemonstrationCyclePolls));
    }
    return best;
}

class NoBoxes final : public MessageBoxes {
protected:
    Answer ask(QWidget*, Icon, Buttons, const QString&, const QString&, const QString&) override { return Answer::Ok; }
};
class NoFiles final : public FileDialogs {
protected:
    QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString askOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

struct ScanFigures {
    double cpuShare;    // of one core, over the run
    double cycleMs;     // mean wall time of a cycle's 13 transactions
    std::uint64_t exchanges;
    double refreshUs;   // mean processor time of the traffic window's refresh and repaint
};

// Scan cycles of the demonstration installation on the real clock, one per
// 10 ms tick as the scan windows run them, for seconds; with a traffic
// window beside the tool window when viewer.
ScanFigures realScan(double seconds, bool viewer)
{
    Rig<SteadyClock> rig(true);
    NoBoxes boxes;
    NoFiles files;
    Dialogs dialogs {boxes, files};
    QDialog tool;
    tool.resize(400, 300);
    tool.show();
    TrafficWindow* traffic = nullptr;
    double refreshNs = 0;
    int refreshes = 0;
    if (viewer) {
        traffic = new TrafficWindow(rig.mod, dialogs, &tool);
        traffic->show();
        // Timed: the window's own refresh, then its repaint.
        QObject::disconnect(traffic->tmrRefresh, nullptr, traffic, nullptr);
        QObject::connect(traffic->tmrRefresh, &QTimer::timeout, traffic, [&] {
            const double before = cpuSeconds();
            traffic->refresh();
            traffic->repaint();
            QApplication::processEvents();
            refreshNs += (cpuSeconds() - before) * 1e9;
            ++refreshes;
        });
    }
    double cycleWallMs = 0;
    int cycles = 0;
    QTimer tick;
    tick.setInterval(ScanCycleIntervalMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        cycle(rig.mod);
        cycleWallMs += double(t.nsecsElapsed()) / 1e6;
        ++cycles;
    });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    tick.start();
    QTimer::singleShot(int(seconds * 1000), [] { QApplication::quit(); });
    QApplication::exec();
    tick.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    return {cpu / (double(wall.nsecsElapsed()) / 1e9), cycleWallMs / std::max(cycles, 1), rig.mod.journal.lastSeq(),
            refreshes ? refreshNs / refreshes / 1000 : 0};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const double journalNs = journalNsPerExchange();
    const double txNs = transactionNs();
    std::printf("journal's own work per exchange: %.0f ns\n", journalNs);
    std::printf("one transaction, virtual clock, journal included: %.2f us (journal %.1f %% of it)\n", txNs / 1000,
                100 * journalNs / txNs);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    for (const bool viewer : {false, true}) {
        const ScanFigures f = realScan(seconds, viewer);
        std::printf("real clock, %.0f s, %s: %.1f %% of a core, %.2f ms a cycle, %llu exchanges", seconds,
                    viewer ? "traffic window open" : "no viewer", 100 * f.cpuShare, f.cycleMs,
                    static_cast<unsigned long long>(f.exchanges));
        if (viewer)
            std::printf(", refresh and repaint %.0f us every %d ms", f.refreshUs, TrafficWindow::RefreshMs);
        std::printf("\n");
    }
    return 0;
}
