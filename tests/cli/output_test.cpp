// Standard output that fails: the command ends at once, says why in one line
// (a closed pipe quietly, with status 141) and nothing more is written.
#include "clioutput.h"
#include "clirig.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace qndt;

namespace {

// Takes room bytes, then fails every write with err, as a full disk or a
// pipe whose reader has gone would.
class LimitedOutput final : public cli::OutputDevice {
public:
    LimitedOutput(qint64 room, int err) : room_(room), err_(err) {}
    QByteArray taken;
    int puts = 0;

protected:
    int put(const char* data, qint64 size) override
    {
        ++puts;
        const qint64 n = std::min(size, room_ - qint64(taken.size()));
        taken.append(data, n);
        return n < size ? err_ : 0;
    }

private:
    qint64 room_;
    int err_;
};

} // namespace

TEST(CliOutput, AFailedWriteEndsTheCommandAtOnceWithItsReason)
{
    const char* full = "qndt-cli: cannot write standard output: no space left on device; what was written is "
                       "incomplete\n";
    struct Case {
        QStringList args;
        qint64 room;
        int err;
        const char* said;
    } cases[] = {
        // Without --count it would listen until Ctrl-C; the failed write ends it.
        {{"monitor", "--port", "sim", "--csv"}, 200, ENOSPC, full},
        {{"monitor", "--port", "sim", "--decode"}, 100, ENOSPC, full},
        {{"monitor", "--port", "sim", "--json"}, 0, ENOSPC, full},
#ifndef _WIN32 // the Windows build has no watch
        // The watch's first line does not go out: a service is better restarted.
        {{"watch", "--port", "sim", "--listen", "127.0.0.1:0"}, 30, ENOSPC, full},
#endif
        // A device missed its polls, but the failed write is the one line said.
        {{"scan", "--port", "sim", "--local", "--cycles", "3", "--json"}, 10, ENOSPC, full},
        {{"scan", "--port", "sim", "--local", "--cycles", "3", "--csv"}, 10, ENOSPC, full},
        {{"discover", "--port", "sim", "--local"}, 0, EIO,
         "qndt-cli: cannot write standard output: input/output error; what was written is incomplete\n"},
        {{"station", "--port", "sim"}, 5, ENOSPC, full},
        {{"ports"}, 0, ENOSPC, full},
        {{"--help"}, 100, ENOSPC, full},
        // A reader that went away (| head) wants nothing more, not even a word.
        {{"monitor", "--port", "sim"}, 50, EPIPE, ""},
        {{"ports", "--json"}, 0, EPIPE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        test::CliRig rig;
        rig.inst.add<sim::SimStation>(0x00);
        rig.inst.add<sim::SimStation>(0x01);
        rig.inst.add<sim::SimStation>(0x02).faults.mute = true;
        auto& late = rig.inst.add<sim::SimStation>(0x03);
        late.animate = [](sim::SimDevice& d, std::int64_t) {  // answers discovery, then misses polls
            d.faults.mute = static_cast<sim::SimStation&>(d).statusPolls > 0;
        };
        rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]", "[2027FF49]"}, 50000).onlyInCaptureMode = true;
        LimitedOutput device(c.room, c.err);
        QTextStream stream(&device);
        cli::Environment env(rig.clock, stream, rig.errStream);
        env.wallAnchorMs = rig.env.wallAnchorMs;
        env.link = rig.env.link;
        env.ports = rig.env.ports;
        env.interrupted = [&] { return rig.nowMs() >= 600000; };  // a stop that should never be needed

        // A closed pipe as a shell counts a program it ended.
        EXPECT_EQ(cli::RunCli(c.args, env), c.err == EPIPE ? cli::ExitClosedPipe : cli::ExitOutput);
        rig.errStream.flush();
        EXPECT_EQ(rig.err, QString::fromUtf8(c.said));
        EXPECT_EQ(device.taken.size(), c.room);
        EXPECT_EQ(device.failure(), c.err);
        // Nothing is tried after the failed write.
        const int putsAfter = device.puts;
        stream << "more" << Qt::flush;
        EXPECT_EQ(device.puts, putsAfter);
        // The monitor stopped at the frame that failed, long before the stop.
        EXPECT_LT(rig.nowMs(), 10000);
        if (c.args.contains("--port")) {
            EXPECT_FALSE(rig.link.isOpen());
        }
    }
}

TEST(CliOutput, OneFrameOnePollOneDevice)
{
    for (const char* count : {"1", "2"}) {
        test::CliRig rig;
        rig.inst.add<sim::SimStation>(0x01);
        rig.inst.addMaster(BusChannel::Blue, 100, {"[2017FF49]"}, 50000).onlyInCaptureMode = true;
        ASSERT_EQ(rig.run({"monitor", "--port", "sim", "--count", count}), cli::ExitDone);
        // One poll and its reply.
        const char* summary = count == QLatin1String("1") ? "--- 1 frame heard on the Blue Channel (Pallix Devices) ---\n"
                                                          : "--- 2 frames heard on the Blue Channel (Pallix Devices) ---\n"
                                                            "1 request heard, 1 answered, 0 failed, 0.00% loss, "
                                                            "turnaround min/mean/max 4.0/4.0/4.0 ms\n";
        EXPECT_TRUE(rig.out.contains(summary)) << rig.out.toStdString();
    }

    test::CliRig one;
    one.inst.add<sim::SimStation>(0x01);
    ASSERT_EQ(one.run({"scan", "--port", "sim", "--local", "--cycles", "1"}), cli::ExitDone);
    EXPECT_TRUE(one.out.startsWith("Local scan on sim: 1 device, 1 cycle in ")) << one.out.toStdString();
    EXPECT_TRUE(one.out.contains("\n1 poll sent, 1 answered, 0 failed, 0.00% loss, ")) << one.out.toStdString();
}
