// The technician's tool: one serial port, six tools, and a simulated
// installation for demonstration and training.
#include "clock.h"
#include "demo.h"
#include "dialogs.h"
#include "filedialogs.h"
#include "frmQNDTLocalScan.h"
#include "frmQNDTMain.h"
#include "frmQNDTNetworkScan.h"
#include "frmQNDTPXG3TestCnf.h"
#include "frmQNDTPXTestCnf.h"
#include "messageboxes.h"
#include "modQNDT.h"
#include "monitorwindows.h"
#include "portrouter.h"
#include "platformlink.h"
#include "qndtversion.h"
#include "rxcapture.h"
#include "simlink.h"
#include "widgets.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>
#include <cstring>

using namespace qndt;

int main(int argc, char* argv[])
{
    // Before any window: it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // An empty QNDT_COMMIT drops the commit part, so the line reads "qndt V" rather than "qndt
        // V (commit C)".
        const bool commit = std::strlen(QNDT_COMMIT) > 0;
        std::printf("qndt %s%s%s%s\n", QNDT_VERSION, commit ? " (commit " : "", QNDT_COMMIT, commit ? ")" : "");
        return 0;
    }
    QApplication app(argc, argv);
    useToolFont();

    SteadyClock clock;
    PlatformSerialLink serialPort(clock);
    PortRouter comQN(serialPort);

    sim::SimInstallation demo;
    sim::buildDemonstration(demo);
    sim::SimLink demoLink(clock, demo);
    demoLink.runInRealTime(true);
    // The demonstration is offered as one more port under its caption, so choosing it routes the
    // tool's traffic to the simulated installation rather than the serial port.
    comQN.addBackend(QString::fromLatin1(sim::DemonstrationPortCaption), demoLink);

    modQNDT mod(comQN, clock);
    RxCapture rx;
    // Wall-clock milliseconds at the steady clock's zero, so a capture stamp in clock milliseconds
    // plus this anchor gives wall time. Example: epoch 1,000,000 ms and clock 5,000,000 us give
    // 995,000.
    rx.wallAnchorMs = QDateTime::currentMSecsSinceEpoch() - clock.nowUs() / 1000;
    QtMessageBoxes boxes;
    QtFileDialogs files;
    Dialogs dialogs {boxes, files};

    // What the scan windows put at the head of a saved report; the port also
    // names the lost port in the station windows.
    const ScanReporting reporting {[&comQN] { return comQN.chosenPortName(); },
                                   QStringLiteral("Norvel Quenta Diagnostic Tool Rev 1.21")};

    // Captures by reference objects that outlive app.exec(). Monitors get the receive capture,
    // scans the full reporting, and the PX tests only its port function.
    ToolFactory tools = [&mod, &rx, &reporting](Tool tool, Dialogs& dialogs,
                                                QWidget* parent) -> std::unique_ptr<QDialog> {
        switch (tool) {
        case Tool::LocalMonitor: return std::make_unique<frmQNDTLocalMonitor>(mod, rx, dialogs, parent);
        case Tool::LocalScan: return std::make_unique<frmQNDTLocalScan>(mod, dialogs, parent, reporting);
        case Tool::NetworkMonitor: return std::make_unique<frmQNDTNetworkMonitor>(mod, rx, dialogs, parent);
        case Tool::NetworkScan: return std::make_unique<frmQNDTNetworkScan>(mod, dialogs, parent, reporting);
        case Tool::PXTest: return std::make_unique<frmQNDTPXTestCnf>(mod, dialogs, parent, reporting.port);
        case Tool::PXG3Test: return std::make_unique<frmQNDTPXG3TestCnf>(mod, dialogs, parent, reporting.port);
        }
        // Reached only for a value outside the listed tools.
        return nullptr;
    };

    frmQNDTMain main(mod, comQN, rx, dialogs, tools);
    main.show();
    return app.exec();
}
