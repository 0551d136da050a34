// Figures for bench/README.md: what the windows cost on screen, apart from
// bus time. Runs on the offscreen platform unless a display is given.
#include "clock.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "frmQNDTNetworkScan.h"
#include "messageboxes.h"
#include "modQNDT.h"
#include "scanengine.h"
#include "simlink.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>

using namespace qndt;

namespace {

double msOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the calling thread.
double cpuMsOf(const std::function<void()>& work)
{
    timespec a {}, b {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

struct Rig {
    Rig() { link.open(); }
    VirtualClock clock;
    sim::SimInstallation inst;
    sim::SimLink link {clock, inst};
    modQNDT mod {link, clock};
    QtMessageBoxes boxes;
    QtFileDialogs files;
    Dialogs dialogs {boxes, files};
};

void networkScan()
{
    Rig rig;
    rig.link.recordTraffic = true;
    // Built and shown; activation then runs discovery on the empty bus.
    std::unique_ptr<frmQNDTNetworkScan> w;
    const double build = msOf([&] {
        w = std::make_unique<frmQNDTNetworkScan>(rig.mod, rig.dialogs);
        w->show();
    });
    while (!w->windowHandle()->isExposed() || rig.link.writeLog.size() < 508)
        QCoreApplication::processEvents();
    const double firstPaint = msOf([&] { w->repaint(); });
    std::printf("network scan: build and first show %.1f ms (build %.1f ms, paint %.1f ms; goal 150 ms)\n",
                build + firstPaint, build, firstPaint);

    // Discovery on an empty bus: bus time is virtual, so what is left is the
    // cost of the 508 probes' transactions and label repaints.
    const double withWindow = msOf([&] { w->FindNodes(); });
    std::array<std::int16_t, 256> panels {}, stations {};
    const double bare = msOf([&] { NetworkDiscover(rig.mod, {panels.data(), stations.data()}, {}); });
    std::printf("network discovery, 508 probes: %.1f ms with the window, %.1f ms without: "
                "%.1f us of repaint a probe (a probe's reply window is 25,000 us)\n",
                withWindow, bare, 1000 * (withWindow - bare) / 508);

    // Every address included. Failing, each cycle rewrites 508 error
    // captions ("1" to "90") and the cycle label; answering, the captions
    // stay as they are. Then the window paints what changed.
    std::array<std::int16_t, 256> all;
    all.fill(-1);
    w->PanelFound = all;
    w->NCPXFound = all;
    w->cmdStop_Click();
    w->Timer1->stop();  // cycles are run by hand below
    // Processor time of this thread, best of several batches: the machine
    // is shared, and wall time would count other programs' turns.
    auto measure = [&](const char* what) {
        constexpr int Batches = 12, Cycles = 8;
        double scan = 1e9, paint = 1e9, bare = 1e9;
        for (int b = 0; b < Batches; ++b) {
            w->PanelComErr.fill(0);  // failing counts keep changing their captions
            w->NCPXComErr.fill(0);
            double s = 0, p = 0;
            for (int i = 0; i < Cycles; ++i) {
                s += cpuMsOf([&] { w->ScanNodes(); });
                // What the cycle left dirty is painted when the window thread is free again.
                p += cpuMsOf([&] { QCoreApplication::processEvents(); });
            }
            const double t = cpuMsOf([&] {
                for (int i = 0; i < Cycles; ++i)
                    NetworkCycle(rig.mod, {all.data(), all.data()}, {});
            });
            scan = std::min(scan, s / Cycles);
            paint = std::min(paint, p / Cycles);
            bare = std::min(bare, t / Cycles);
        }
        std::printf("network scan cycle, 508 addresses %s: screen update %.2f ms a cycle (labels %.2f ms, "
                    "paint %.2f ms; goal 2 ms), transactions %.2f ms of processor time\n",
                    what, std::max(0.0, scan - bare) + paint, std::max(0.0, scan - bare), paint, bare);
    };
    measure("failing");
    for (int node = 1; node <= NetworkSlots; ++node) {
        rig.inst.add<sim::SimPanel>(node);
        rig.inst.add<sim::SimStation>(node);
    }
    w->ScanNodes();
    QCoreApplication::processEvents();
    measure("answering");
    w->cmdStop_Click();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
    networkScan();
    return 0;
}
