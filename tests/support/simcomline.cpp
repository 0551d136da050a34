// The demonstration installation behind a COM port that Wine maps to a
// pseudo-terminal, answering in real time: the Windows build's qndt-cli runs
// against it as against an adapter on a real installation.
//
//   qndt_simcomline COM6 FRAMES wine qndt-cli.exe discover --port COM6 --local
//
// Only the device bus is there (a pseudo-terminal carries no DTR). Every
// frame the command sends is written to the file FRAMES, one a line. Exits
// with the command's status.
#include "simline.h"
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
    test::SimLine bus(clock);
    std::ofstream frames(argv[2]);
    bus.onFrame = [&](const std::string& frame) { frames << frame << '\n'; };
    test::WineComLine line(argv[1]);
    if (!line.make() || !line.start(argv + 3)) {
        std::perror("qndt_simcomline");
        return 2;
    }
    while (!line.childDone()) {
        const std::string reply = bus.exchange(line.receive(1));
        if (!reply.empty())
            line.send(reply);
    }
    return line.childStatus();
}
