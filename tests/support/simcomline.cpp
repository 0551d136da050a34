// The demonstration installation behind a COM port that Wine maps to a
// pseudo-terminal, answering in real time: the Windows build's qndt-cli runs
// against it as against an adapter on a real installation.
//
//   qndt_simcomline COM6 FRAMES wine qndt-cli.exe discover --port COM6 --local
//
// Only the device bus is there (a pseudo-terminal carries no DTR). Every
// frame the command sends is written to the file FRAMES, one a line. Exits
// with the command's status.
#include "clock.h"
#include "demo.h"
#include "siminstallation.h"
#include "simlink.h"
#include "winecomline.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>

using namespace qndt;

int main(int argc, char** argv)
{
    if (argc < 4 || !std::getenv("WINEPREFIX")) {
        std::fprintf(stderr, "usage: WINEPREFIX=... qndt_simcomline COMn FRAMES command [args...]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    SteadyClock clock;
    sim::SimInstallation inst;
    sim::buildDemonstration(inst);
    sim::SimLink bus(clock, inst);
    bus.setDtr(false);
    bus.open();
    std::ofstream frames(argv[2]);
    test::WineComLine line(argv[1]);
    if (!line.make() || !line.start(argv + 3)) {
        std::perror("qndt_simcomline");
        return 2;
    }
    std::string frame;
    while (!line.childDone()) {
        for (char c : line.receive(1)) {
            if (c == '[')
                frame.clear();
            frame += c;
            if (c == ']') {
                bus.write(QByteArray::fromStdString(frame));
                frames << frame << '\n';
                frame.clear();
            }
        }
        if (bus.waitingCount() > 0)
            line.send(bus.read().toStdString());
    }
    return line.childStatus();
}
