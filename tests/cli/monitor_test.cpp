// qndt-cli's monitor against the simulated installation on the virtual clock:
// it listens and prints what it hears.
#include "clirig.h"
#include "traffic.h"
#include "hexcodec.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qndt;

namespace {

struct CliMonitor : ::testing::Test {
    test::CliRig rig;

    std::vector<QJsonObject> jsonLines() const
    {
        std::vector<QJsonObject> out;
        for (const QString& line : rig.out.split('\n', Qt::SkipEmptyParts))
            out.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return out;
    }
};

const QByteArray Poll1 = DeviceRequest('2', 0x01, '7', "FF");
const QByteArray Poll2 = DeviceRequest('2', 0x02, '7', "FF");

} // namespace

TEST_F(CliMonitor, EachFrameAsItCompletesWithItsTimeAndMeaning)
{
    auto& station = rig.inst.add<sim::SimStation>(0x01);
    station.data1 = 0x12;
    station.data2 = 0x34;
    rig.inst.add<sim::SimStation>(0x02).faults.mute = true;
    rig.inst.addMaster(BusChannel::Blue, 100, {Poll1, Poll2}, 50000).onlyInCaptureMode = true;

    ASSERT_EQ(rig.run({"monitor", "--port", "sim", "--decode", "--count", "5", "--json"}), cli::ExitDone);
    EXPECT_TRUE(rig.link.writeLog.empty());  // a monitor only listens
    EXPECT_FALSE(rig.link.dtr());
    const auto lines = jsonLines();
    ASSERT_EQ(lines.size(), 6u) << rig.out.toStdString();
    // Poll 1 and its reply, poll 2 unanswered, poll 1 and its reply; the
    // last frame completes when the next poll begins.
    const QByteArray reply = sim::deviceReply("1234");
    const QByteArray frames[] = {Poll1, reply, Poll2, Poll1, reply};
    const char* kinds[] = {"request", "reply", "request", "request", "reply"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i]["frame"].toString(), QString::fromLatin1(frames[i])) << rig.out.toStdString();
        EXPECT_EQ(lines[i]["kind"], kinds[i]) << i;
        EXPECT_EQ(lines[i]["bus"], "Blue Channel (Pallix Devices)");
        EXPECT_EQ(lines[i]["check"], "ok");
    }
    EXPECT_EQ(lines[0]["time"], "2024-05-01T12:00:00.050Z");
    EXPECT_EQ(lines[2]["time"], "2024-05-01T12:00:00.150Z");
    EXPECT_EQ(lines[3]["time"], "2024-05-01T12:00:00.250Z");
    EXPECT_EQ(lines[1]["meaning"], "Station 01 reply, inputs 34, level 12");
    EXPECT_EQ(lines[1]["node"], "01");
    // Turnaround, from the request's last character to the reply's last: the
    // station's 2 ms and the reply's eight characters (2.1 ms at 38400 baud),
    // on millisecond time stamps.
    const QJsonObject summary = lines[5]["summary"].toObject();
    EXPECT_EQ(summary["frames"], 5);
    EXPECT_EQ(summary["requests_heard"], 3);
    EXPECT_FALSE(summary.contains("polls"));  // it sends none
    EXPECT_EQ(summary["answered"], 2);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["turnaround_ms"]["min"], 4);
    EXPECT_EQ(summary["turnaround_ms"]["max"], 4);
}

TEST_F(CliMonitor, PanelBusPollsAnsweredInTheirOwnEntry)
{
    rig.inst.add<sim::SimPanel>(0x05);
    rig.inst.addMaster(BusChannel::Brown, 100, {PanelRequest(0x05, "A"), PanelRequest(0x06, "A")}).onlyInCaptureMode =
        true;
    ASSERT_EQ(rig.run({"monitor", "--port", "sim", "--bus", "panel", "--decode", "--count", "3"}), cli::ExitDone);
    EXPECT_TRUE(rig.link.dtr());
    const QStringList lines = rig.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    const QString first = timeOfDayText(rig.env.wallAnchorMs + 100);
    // The master's first poll falls before the monitor listens.
    EXPECT_EQ(lines[0], first + "  [8B05A]A                      Panel 05 poll, answered A  ok");
    EXPECT_TRUE(lines[1].endsWith("  [CB06A]                       Panel 06 poll, no answer  ok")) << lines[1].toStdString();
    EXPECT_EQ(lines[3], "--- 3 frames heard on the Brown Channel (Panels) ---");
    EXPECT_TRUE(lines[4].startsWith("3 requests heard, 2 answered, 1 failed, 33.33% loss, turnaround min/mean/max "))
        << lines[4].toStdString();
}

TEST(CliMonitorBytes, BytesOffTheWireCannotUpsetATerminalOrAFile)
{
    const QByteArray noise("[\x1b" "2J,\"x\"]\xff", 10);
    struct Case {
        const char* format;
        QString expected;  // the frame's line, less its time
    } cases[] = {
        {"--decode", "  [\\x1B2J,\"x\"]\\xFF              noise\n"},
        // As the monitor windows save and log it.
        {"--csv", "Time (UTC),Gap (ms),Bus,Frame,Meaning,Check\r\n"
                  "2024-05-01T12:00:00.050Z,,Blue,\"[\\x1B2J,\"\"x\"\"]\\xFF\",noise,\r\n"},
        // JSON carries the same text as the others (its backslashes escaped for JSON).
        {"--json", QStringLiteral("{\"bus\":\"Blue Channel (Pallix Devices)\",\"frame\":\"[\\\\x1B2J,\\\"x\\\"]\\\\xFF\",")},
    };
    for (const Case& c : cases) {
        test::CliRig rig;
        rig.inst.addMaster(BusChannel::Blue, 100, {noise, "[2017FF49]"}, 50000).onlyInCaptureMode = true;
        ASSERT_EQ(rig.run({"monitor", "--port", "sim", "--count", "1", c.format}), cli::ExitDone);
        EXPECT_TRUE(rig.out.contains(c.expected)) << rig.out.toStdString();
        // Plain ASCII, so valid UTF-8 whatever came off the wire.
        EXPECT_TRUE(std::all_of(rig.out.begin(), rig.out.end(), [](QChar ch) { return ch.unicode() < 0x80; }))
            << c.format;
    }
}

TEST_F(CliMonitor, CtrlCEndsItWithItsSummary)
{
    rig.interruptWhen = [&] { return rig.nowMs() >= 2000; };  // two seconds of a silent bus
    ASSERT_EQ(rig.run({"monitor", "--port", "sim"}), cli::ExitDone);
    EXPECT_EQ(rig.nowMs(), 2000);
    EXPECT_EQ(rig.out, "--- 0 frames heard on the Blue Channel (Pallix Devices) ---\n"
                       "0 requests heard, 0 answered, 0 failed, 0.00% loss, no reply\n");
    EXPECT_TRUE(rig.err.isEmpty());
}

// Bytes before a frame's "[" become a cell of their own: written so that a
// spreadsheet shows them as text, never runs them as a formula.
TEST_F(CliMonitor, CsvKeepsFormulasFromTheLineAsText)
{
    rig.inst.addMaster(BusChannel::Blue, 100, {"=HYPERLINK(\"http://evil\",\"x\")" + Poll1}, 50000).onlyInCaptureMode =
        true;
    ASSERT_EQ(rig.run({"monitor", "--port", "sim", "--count", "1", "--csv"}), cli::ExitDone);
    const QStringList lines = rig.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << rig.out.toStdString();
    EXPECT_EQ(lines[1], "2024-05-01T12:00:00.050Z,,Blue,\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\",noise,");
}
