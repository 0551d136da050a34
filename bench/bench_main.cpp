// Figures for bench/README.md: how fast the protocol and the simulated
// installation run, on the virtual clock and on the real one.
#include "benchrig.h"
#include "clock.h"
#include "demo.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "messageboxes.h"
#include "modQNDT.h"
#include "monitorwindows.h"
#include "rxcapture.h"
#include "simlink.h"
#include "traffic.h"
#include "trafficview.h"
#include "widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace qndt;
using bench::cycle;
using bench::Rig;

namespace {

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double threadSecondsOf(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
}

// One pass over every local address, as discovery does.
int discover(modQNDT& mod)
{
    int found = 0;
    for (std::int16_t n = 1; n <= 64; ++n)
        found += mod.QNComPXSts(n, 255);
    for (std::int16_t n = 1; n <= 16; ++n)
        found += mod.QNComDim(n, 255, 255, 255, 255);
    for (std::int16_t n = 1; n <= 8; ++n)
        found += mod.QNComMtr(n, 0, 0, 0, 0);
    for (std::int16_t n = 1; n <= 16; ++n)
        found += mod.QNComRly(n, 0);
    return found;
}

struct PaintCount final : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// What the detailed monitor adds to a redraw of 50 frames of demonstration
// traffic from both buses, on the offscreen platform.
void monitorRedraw()
{
    VirtualClock clock;
    sim::SimInstallation inst;
    sim::buildDemonstration(inst);
    sim::SimLink link(clock, inst);
    modQNDT mod(link, clock);
    RxCapture rx;
    link.open();
    link.setReadLength(1);
    link.setReceiveThreshold(1);
    link.setReceiveHandler([&] {
        const QByteArray text = link.read();
        rx.take(text, link.lastReadArrivalUs() / 1000, link.dtr() ? BusChannel::Brown : BusChannel::Blue);
    });
    QtMessageBoxes boxes;
    QtFileDialogs files;
    Dialogs dialogs {boxes, files};
    frmQNDTNetworkMonitor w(mod, rx, dialogs);
    w.Timer1->stop();  // redraws are timed here, one after another
    w.show();
    QApplication::processEvents();  // exposed, so repaints really paint
    link.runForMs(2000);
    w.optChan_Click(1);
    link.runForMs(2000);

    // Before each redraw some frames complete: one, as on a quiet bus, or 50,
    // so that every row of the table is new. The best of ten batches counts:
    // the build machine is shared.
    const QByteArray frame = DeviceRequest('2', 5, '7', "FF");
    std::int64_t nowMs = clock.nowUs() / 1000;
    PaintCount painted;
    w.lblData->installEventFilter(&painted);
    w.grdFrames->installEventFilter(&painted);
    const auto addFrames = [&](int n) {
        for (int f = 0; f < n; ++f) {
            nowMs += 2;
            for (char c : frame)
                rx.take(QByteArray(1, c), nowMs, BusChannel::Blue);
        }
    };
    // Processor time of the window thread per redraw: what other programs do
    // meanwhile counts less than on the wall clock.
    const auto msPerRedraw = [&](int framesEach, const std::function<void()>& redraw) {
        const int rounds = 50;
        const double s = threadSecondsOf([&] {
            for (int i = 0; i < rounds; ++i) {
                addFrames(framesEach);
                redraw();
            }
        });
        return 1000 * s / rounds;
    };
    const auto listRedraw = [&] {
        w.ShowData();
        w.lblData->repaint();
    };
    const auto tableRedraw = [&] {
        w.ShowData();
        w.grdFrames->repaint();
    };
    const auto setDetails = [&](bool on) {
        if (w.chkDetails->isChecked() != on)
            w.chkDetails->click();
        QApplication::processEvents();
    };
    for (int framesEach : {1, 50}) {
        // List and table batches take turns, so both meet the same load; the
        // best batch of each counts.
        double list = 1e9, table = 1e9, rows = 1e9;
        const int paintsBefore = painted.paints;
        for (int batch = 0; batch < 20; ++batch) {
            setDetails(false);
            list = std::min(list, msPerRedraw(framesEach, listRedraw));
            setDetails(true);
            table = std::min(table, msPerRedraw(framesEach, tableRedraw));
            rows = std::min(rows, msPerRedraw(framesEach, [&] {
                (void)trafficRows(ringRecords(rx), rx.wallAnchorMs, NodeFilter {});
            }));
        }
        std::printf("monitor redraw, %2d new frames of 50: list %.3f ms, detailed table %.3f ms "
                    "(decoding %.3f ms of it); %d paints\n",
                    framesEach, list, table, rows, painted.paints - paintsBefore);
    }

    // The receive handler's own cost per character, metadata and history included.
    RxCapture capture;
    capture.beginHistory();
    const QByteArray traffic = DeviceRequest('2', 5, '7', "FF") + "[000515]";
    const int chars = 2000000;
    const double s = secondsOf([&] {
        for (int i = 0; i < chars; ++i)
            capture.take(QByteArray(1, traffic[i % traffic.size()]), i / 4);
    });
    std::printf("receive capture: %.0f ns a character\n", 1e9 * s / chars);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    monitorRedraw();
    {
        Rig<VirtualClock> rig(false);
        const int rounds = 200;
        const double s = secondsOf([&] {
            for (int i = 0; i < rounds; ++i)
                discover(rig.mod);
        });
        std::printf("empty bus, 104-address discovery, virtual clock: %.3f ms real time each "
                    "(%.1f s of bus time)\n",
                    1000 * s / rounds, rig.clock.nowUs() / 1e6 / rounds);
    }
    {
        Rig<VirtualClock> rig(true);
        const int cycles = 20000;
        int failed = 0;
        const double s = secondsOf([&] {
            for (int i = 0; i < cycles; ++i)
                failed += cycle(rig.mod);
        });
        std::printf("demonstration scan cycle (13 transactions), virtual clock: %.2f us real time per "
                    "transaction, %d failures\n",
                    1e6 * s / (cycles * double(bench::DemonstrationCyclePolls)), failed);
    }
    {
        Rig<SteadyClock> rig(true);
        const int cycles = 100;
        int failed = 0;
        std::clock_t cpu0 = std::clock();
        const double s = secondsOf([&] {
            for (int i = 0; i < cycles; ++i)
                failed += cycle(rig.mod);
        });
        const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        std::printf("demonstration scan cycle, real clock: %.2f ms per cycle, %d failures in %d polls, "
                    "CPU %.0f%% of one core\n",
                    1000 * s / cycles, failed, cycles * bench::DemonstrationCyclePolls, 100 * cpu / s);
    }
    return 0;
}
