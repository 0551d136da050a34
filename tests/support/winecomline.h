#pragma once

// A pseudo-terminal that Wine shows as a COM port, and a command run against
// it: what the Linux side of the Windows tests stands on. POSIX only.
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace qndt::test {

class WineComLine {
public:
    // com: "COM6"; the link goes into $WINEPREFIX/dosdevices.
    explicit WineComLine(std::string com)
    {
        for (char& c : com)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix)
            link_ = std::string(prefix) + "/dosdevices/" + com;
    }
    ~WineComLine()
    {
        if (!link_.empty())
            ::unlink(link_.c_str());
        drop();
    }

    // A fresh line under the port's name, as when an adapter is plugged in.
    bool make()
    {
        char name[256] = {};
        if (link_.empty() || ::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return false;
        // Not inherited by the command (nor by the Wine server it starts), or
        // the line would outlive drop().
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios t {};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        // This end keeps the far end open too, so the line stays up between
        // the command's opens and what is sent meanwhile waits on it.
        ::unlink(link_.c_str());
        return ::symlink(name, link_.c_str()) == 0;
    }
    // The line goes away, as when an adapter is pulled out.
    void drop()
    {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        master_ = slave_ = -1;
    }
    int fd() const { return master_; }
    void send(const std::string& text) const { (void)!::write(master_, text.data(), text.size()); }
    // What has come within timeoutMs; empty when nothing.
    std::string receive(int timeoutMs) const
    {
        pollfd p {master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
            return {};
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }

    // Start argv (a null-terminated array) as a child; childDone() reports its end.
    bool start(char** argv)
    {
        child_ = ::fork();
        if (child_ == 0) {
            ::execvp(argv[0], argv);
            _exit(127);
        }
        return child_ > 0;
    }
    bool childDone()
    {
        return ::waitpid(child_, &status_, WNOHANG) == child_;
    }
    int childStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 1; }

private:
    std::string link_;
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    int status_ = 0;
};

} // namespace qndt::test
