// Figures for bench/README.md: verdicts and reply times while the host is
// busy. The real port's link and the transaction engine scan a fake device
// on a pseudo-terminal, a process of its own that answers at wire speed and
// notes when it heard each request and sent each reply; then the simulated
// installation on the real clock. Each quiet, then with a busy loop on every
// core beside it.
//
//   qndt_bench_arrival [--polls N]   N polls a figure (10,000 unless told)
//   qndt_bench_arrival --serve       only the fake device: prints its port
//                                    and answers until interrupted
#include "benchrig.h"
#include "clock.h"
#include "hexcodec.h"
#include "modQNDT.h"
#include "qtseriallink.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace qndt;

namespace {

constexpr std::int64_t WindowUs = std::int64_t(DeviceReplyWindowMs) * 1000;
constexpr std::int64_t TurnaroundUs = 2000;
constexpr std::int64_t ScanTickUs = 10000;  // the scan windows' timer
constexpr int Stations = 13;                // answering at 01 .. 0D
constexpr int MaxNotes = 1 << 17;

// What the fake device notes of each request, in memory shared with the tool.
struct DeviceNote {
    std::int64_t readUs;  // the request read off the pseudo-terminal
    std::int64_t sentUs;  // the reply's last character written
};
struct DeviceLog {
    std::atomic<int> count;
    DeviceNote notes[MaxNotes];
};

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A station status poll for one of the device's stations?
bool forUs(const char* frame, int len)
{
    if (len != 10 || frame[1] != '2' || frame[4] != '7')
        return false;
    const int hi = hexDigit(frame[2]), lo = hexDigit(frame[3]);
    return hi >= 0 && lo >= 0 && hi * 16 + lo >= 1 && hi * 16 + lo <= Stations;
}

// The device's replies: the k-th request it hears is answered with k (low
// 16 bits) as its two data bytes, so the tool's reply tells which request it
// answered. Made before the fork.
constexpr int ReplyChars = 8;
std::vector<char> makeReplies()
{
    std::vector<char> all;
    all.reserve(std::size_t(65536) * ReplyChars);
    for (int k = 0; k < 65536; ++k) {
        const QByteArray r = sim::deviceReply(Hex2(k >> 8) + Hex2(k));
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

// The fake device, in a process forked before any thread exists: it only
// reads, sleeps and writes. Each request is heard after its own wire time
// (the pseudo-terminal passes it at once), answered after a turnaround, one
// character at a time at the line's speed.
[[noreturn]] void serve(int fd, DeviceLog* log, const char* replies)
{
    SteadyClock clock;
    char frame[64];
    int len = 0;
    bool inFrame = false;
    for (;;) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            _exit(0);  // the tool's end is gone
        const std::int64_t readUs = clock.nowUs();
        for (ssize_t k = 0; k < n; ++k) {
            const char c = buf[k];
            if (c == '[') {
                len = 0;
                inFrame = true;
            }
            if (!inFrame)
                continue;
            if (len < int(sizeof frame))
                frame[len++] = c;
            if (c != ']')
                continue;
            inFrame = false;
            if (!forUs(frame, len))
                continue;
            const std::int64_t startUs = readUs + sim::wireTimeUs(len) + TurnaroundUs;
            const int at = log->count.load();
            const char* reply = replies + std::size_t(at % 65536) * ReplyChars;
            std::int64_t sentUs = 0;
            for (int i = 0; i < ReplyChars; ++i) {
                clock.sleepUntil(startUs + sim::wireTimeUs(i + 1));
                sentUs = clock.nowUs();
                (void)!::write(fd, reply + i, 1);
            }
            if (at < MaxNotes) {
                log->notes[at] = {readUs, sentUs};
                log->count.store(at + 1);
            }
        }
    }
}

struct FakeDevice {
    pid_t pid = -1;
    int slave = -1;
    char path[256] = {};
    DeviceLog* log = nullptr;
};

FakeDevice startDevice()
{
    FakeDevice d;
    int master = -1;
    if (::openpty(&master, &d.slave, d.path, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    termios t {};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    void* shared = ::mmap(nullptr, sizeof(DeviceLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    d.log = new (shared) DeviceLog {};
    const std::vector<char> replies = makeReplies();
    d.pid = ::fork();
    if (d.pid == 0) {
        // A stand-in for hardware: not scheduled as part of the tool.
        ::setsid();
        ::close(d.slave);
        serve(master, d.log, replies.data());
    }
    ::close(master);
    return d;
}

void stopDevice(FakeDevice& d)
{
    ::close(d.slave);  // the device's reads fail once the tool's end is closed too
    ::kill(d.pid, SIGTERM);
    ::waitpid(d.pid, nullptr, 0);
}

// One busy loop per core, at normal priority, for as long as they are kept.
// apart: in a session of their own, as another program the technician runs
// would be; otherwise in the tool's session (Linux then schedules them as
// one group with the tool, a harder case).
std::vector<pid_t> startBusyLoops(bool apart)
{
    std::vector<pid_t> pids;
    const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < cores; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (apart)
                ::setsid();
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        pids.push_back(pid);
    }
    return pids;
}

void stopBusyLoops(std::vector<pid_t>& pids)
{
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pids.clear();
}

std::int64_t cpuUs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return std::int64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// Sleep until the scan timer's next tick after now.
void awaitTick(Clock& clock, std::int64_t& tickUs)
{
    const std::int64_t now = clock.nowUs();
    tickUs = now + ScanTickUs - (now - tickUs) % ScanTickUs;
    clock.sleepUntil(tickUs);
}

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;  // ms
};
Percentiles percentiles(std::vector<std::int64_t> us)
{
    Percentiles p;
    if (us.empty())
        return p;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return double(us[std::min(us.size() - 1, std::size_t(q * double(us.size())))]) / 1000; };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = double(us.back()) / 1000;
    return p;
}

// The link and the engine scanning the fake device's stations, as the local
// scan does: one cycle a timer tick.
void scanDevice(modQNDT& mod, FakeDevice& dev, int polls, const char* condition)
{
    Clock& clock = mod.stopwatch.clock();
    struct Poll {
        std::int64_t writtenUs;
        bool ok;
        std::int64_t replyUs;
        int answered;  // which request's reply was taken (low 16 bits)
    };
    std::vector<Poll> done;
    done.reserve(std::size_t(polls));
    const int firstNote = dev.log->count.load();
    const std::int64_t cpu0 = cpuUs(), wall0 = clock.nowUs();
    std::int64_t tickUs = wall0;
    while (int(done.size()) < polls) {
        for (int n = 1; n <= Stations && int(done.size()) < polls; ++n) {
            const bool ok = mod.QNComPXSts(std::int16_t(n), 255);
            done.push_back({mod.comQN.lastWriteUs(), ok, mod.LastReplyUs, (mod.PXLevel02 << 8) | mod.PXInputs});
        }
        awaitTick(clock, tickUs);
    }
    const double cpuShare = double(cpuUs() - cpu0) / double(clock.nowUs() - wall0);
    clock.sleepUntil(clock.nowUs() + 200000);  // the last reply noted

    // The device hears every request, in order: poll i is its note
    // firstNote + i.
    const int notes = dev.log->count.load();
    const auto noteOf = [&](std::size_t i) -> const DeviceNote* {
        const int k = firstNote + int(i);
        return k < notes ? &dev.log->notes[k] : nullptr;
    };
    int failed = 0, deviceLate = 0, unexplained = 0, stale = 0;
    std::vector<std::int64_t> overDevice, afterSent;
    for (std::size_t i = 0; i < done.size(); ++i) {
        const Poll& p = done[i];
        const DeviceNote* note = noteOf(i);
        // Even a tool that saw every character the moment it left would have
        // failed a reply whose last character left this late.
        const bool late = !note || note->sentUs - p.writtenUs >= WindowUs;
        deviceLate += late;
        if (!p.ok) {
            ++failed;
            // A reply to the request before, still leaving when this one was
            // written, runs into this poll's reply.
            const DeviceNote* before = i ? noteOf(i - 1) : nullptr;
            unexplained += !late && !(before && before->sentUs > p.writtenUs);
            continue;
        }
        if (p.answered != ((firstNote + int(i)) & 0xFFFF)) {
            ++stale;  // an earlier request's late reply, taken as this one's
            continue;
        }
        // The device's own reply time runs from the request reaching it.
        overDevice.push_back(p.replyUs - (note->sentUs - note->readUs));
        afterSent.push_back(p.writtenUs + p.replyUs - note->sentUs);
    }
    const double per10k = 10000.0 / double(done.size());
    const Percentiles over = percentiles(overDevice), after = percentiles(afterSent);
    std::printf("fake device on a pseudo-terminal, %s: %zu polls; per 10,000: failed %.1f, device's replies "
                "that left late %.1f, earlier replies taken %.1f; failures the device does not explain: %d\n",
                condition, done.size(), failed * per10k, deviceLate * per10k, stale * per10k, unexplained);
    std::printf("  tool's reply time minus the device's own: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", over.p50,
                over.p99, over.max);
    std::printf("  of which the arrival stamp after the last character left: p50 %.3f ms, p99 %.3f ms, "
                "max %.3f ms\n",
                after.p50, after.p99, after.max);
    std::printf("  CPU of the tool while scanning: %.1f %% of one core\n", 100 * cpuShare);
}

void scanSimulated(int polls, const char* condition)
{
    bench::Rig<SteadyClock> rig(true);
    int done = 0, failed = 0;
    const std::int64_t cpu0 = cpuUs(), wall0 = rig.clock.nowUs();
    std::int64_t tickUs = wall0;
    while (done < polls) {
        failed += bench::cycle(rig.mod);
        done += bench::DemonstrationCyclePolls;
        awaitTick(rig.clock, tickUs);
    }
    const double cpuShare = double(cpuUs() - cpu0) / double(rig.clock.nowUs() - wall0);
    std::printf("simulated installation on the real clock, %s: %d polls; failed %.1f per 10,000; CPU %.1f %% "
                "of one core\n",
                condition, done, failed * 10000.0 / done, 100 * cpuShare);
}

volatile std::sig_atomic_t stopServing = 0;
extern "C" void onStop(int)
{
    stopServing = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    int polls = 10000;
    bool serveOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--polls") && i + 1 < argc)
            polls = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--serve"))
            serveOnly = true;
    }
    // Before any thread exists, so the device's process is a plain copy.
    FakeDevice dev = startDevice();
    if (serveOnly) {
        std::printf("%s\n", dev.path);
        std::fflush(stdout);
        std::signal(SIGINT, onStop);
        std::signal(SIGTERM, onStop);
        while (!stopServing)
            ::pause();
        stopDevice(dev);
        return 0;
    }

    QCoreApplication app(argc, argv);
    SteadyClock clock;
    QtSerialLink link(clock);
    link.setPortName(QString::fromLocal8Bit(dev.path));
    if (!link.open()) {
        std::fprintf(stderr, "cannot open %s\n", dev.path);
        return 1;
    }
    modQNDT mod(link, clock);
    enum class Load { Quiet, Apart, SameSession };
    for (Load load : {Load::Quiet, Load::Apart, Load::SameSession}) {
        const char* condition = load == Load::Quiet ? "quiet"
                                : load == Load::Apart
                                    ? "a busy loop on every core, another program"
                                    : "a busy loop on every core, in the tool's own session";
        std::vector<pid_t> busy;
        if (load != Load::Quiet)
            busy = startBusyLoops(load == Load::Apart);
        scanDevice(mod, dev, polls, condition);
        scanSimulated(polls, condition);
        stopBusyLoops(busy);
    }
    link.close();
    stopDevice(dev);
    return 0;
}
