// A small device on a Linux pseudo-terminal that Wine shows as a COM port,
// for the Win32 backend's test. Built for the host, not for Windows:
//
//   fakecomdevice COM6 wine winseriallink_tests.exe [args...]
//
// makes the line, links $WINEPREFIX/dosdevices/com6 to it, runs the command
// and answers it until the command ends; exits with the command's status.
// Each request is a frame ending in "]":
//   [PING]      "[PONG]" 20 ms later
//   [SETTINGS]  the line's settings as the port set them: "[38400 8N1]"
//   [DRIP]      "[ABCDEF]", a character every 3 ms
//   [BURST]     1500 letters at once, more than the receive buffer keeps
//   [LATER]     "[LATE]" 100 ms later
//   [PULL]      the line goes away, as a pulled adapter does; a new one
//               takes its name, so the port can be opened again
#include "winecomline.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using qndt::test::WineComLine;

void after(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string settings(int fd)
{
    termios t {};
    ::tcgetattr(fd, &t);
    int baud = 0;
    switch (::cfgetospeed(&t)) {
    case B9600: baud = 9600; break;
    case B19200: baud = 19200; break;
    case B38400: baud = 38400; break;
    case B57600: baud = 57600; break;
    case B115200: baud = 115200; break;
    default: baud = -1;
    }
    const int bits = (t.c_cflag & CSIZE) == CS8 ? 8 : (t.c_cflag & CSIZE) == CS7 ? 7 : 0;
    const char parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    const int stops = (t.c_cflag & CSTOPB) ? 2 : 1;
    char text[64];
    std::snprintf(text, sizeof text, "[%d %d%c%d]", baud, bits, parity, stops);
    return text;
}

void answer(const std::string& frame, WineComLine& line)
{
    if (frame == "[PING]") {
        after(20);
        line.send("[PONG]");
    } else if (frame == "[SETTINGS]") {
        line.send(settings(line.fd()));
    } else if (frame == "[DRIP]") {
        for (char c : std::string("[ABCDEF]")) {
            line.send(std::string(1, c));
            after(3);
        }
    } else if (frame == "[BURST]") {
        std::string burst;
        for (int i = 0; i < 1500; ++i)
            burst += char('a' + i % 26);
        line.send(burst);
    } else if (frame == "[LATER]") {
        after(100);
        line.send("[LATE]");
    } else if (frame == "[PULL]") {
        line.drop();
        after(50);
        if (!line.make())
            std::fprintf(stderr, "fakecomdevice: cannot make the line again\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || !std::getenv("WINEPREFIX")) {
        std::fprintf(stderr, "usage: WINEPREFIX=... fakecomdevice COMn command [args...]\n");
        return 2;
    }
    WineComLine line(argv[1]);
    if (!line.make() || !line.start(argv + 2)) {
        std::perror("fakecomdevice");
        return 2;
    }
    std::string frame;
    while (!line.childDone()) {
        for (char c : line.receive(10)) {
            if (c == '[')
                frame.clear();
            frame += c;
            if (c == ']') {
                answer(frame, line);
                frame.clear();
            }
        }
    }
    return line.childStatus();
}
