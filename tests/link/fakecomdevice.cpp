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
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

int master = -1;
int slave = -1;

bool makeLine(const std::string& link)
{
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    // Not inherited by the test (nor by the Wine server it starts), or the
    // line would outlive a pull.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios t {};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    // The device keeps the far end open too, so the line stays up between
    // the test's opens and what is sent meanwhile waits on it.
    ::unlink(link.c_str());
    return ::symlink(name, link.c_str()) == 0;
}

void dropLine()
{
    ::close(master);
    ::close(slave);
    master = slave = -1;
}

void send(const std::string& text)
{
    (void)!::write(master, text.data(), text.size());
}

void after(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string settings()
{
    termios t {};
    ::tcgetattr(master, &t);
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

void answer(const std::string& frame, const std::string& link)
{
    if (frame == "[PING]") {
        after(20);
        send("[PONG]");
    } else if (frame == "[SETTINGS]") {
        send(settings());
    } else if (frame == "[DRIP]") {
        for (char c : std::string("[ABCDEF]")) {
            send(std::string(1, c));
            after(3);
        }
    } else if (frame == "[BURST]") {
        std::string burst;
        for (int i = 0; i < 1500; ++i)
            burst += char('a' + i % 26);
        send(burst);
    } else if (frame == "[LATER]") {
        after(100);
        send("[LATE]");
    } else if (frame == "[PULL]") {
        dropLine();
        after(50);
        if (!makeLine(link))
            std::fprintf(stderr, "fakecomdevice: cannot make the line again\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (argc < 3 || !prefix) {
        std::fprintf(stderr, "usage: WINEPREFIX=... fakecomdevice COMn command [args...]\n");
        return 2;
    }
    std::string com = argv[1];
    for (char& c : com)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string link = std::string(prefix) + "/dosdevices/" + com;
    if (!makeLine(link)) {
        std::perror("fakecomdevice: making the line");
        return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("fakecomdevice: running the test");
        _exit(127);
    }
    std::string frame;
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, WNOHANG) == child)
            break;
        pollfd p {master, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '[')
                frame.clear();
            frame += buf[i];
            if (buf[i] == ']') {
                answer(frame, link);
                frame.clear();
            }
        }
    }
    ::unlink(link.c_str());
    dropLine();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
