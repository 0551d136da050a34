/*
 * Exercises the traffic view end to end: node filters parsed from text, rows built from a
 * capture's ring newest first, table and CSV lines, whole-file saves and the daily log. Feed
 * pushes frames into an RxCapture one character at a time, and a frame is only completed, and so
 * recorded, once the next "[" arrives, which is why most feeds end with a lone "[". Each wall time
 * is the capture's wallAnchorMs plus a frame's clock time, so anchors set just before midnight UTC
 * make the date change within a couple of seconds. File failures are driven through
 * test::MemoryFiles, whose capacity, devices and refusingFolders produce a full disk, a file that
 * is not regular and a refused folder.
 */
#include "hexcodec.h"
#include "memoryfiles.h"
#include "rxcapture.h"
#include "systemwords.h"
#include "traffic.h"
#include "trafficlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// Milliseconds since the epoch for a UTC date and time, used both as wall anchors and to build
// expected times.
std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

// The checksum is taken over the text including the opening "[", and its Hex2 form goes just
// before the closing "]".
QByteArray reply(const QByteArray& data)
{
    const QByteArray text = "[" + data;
    return text + Hex2(DeviceChecksum(text)) + "]";
}

// Frames fed whole into a capture, each starting at its own time.
struct Feed {
    RxCapture rx;
    // Every character gets the same time atMs, so the frame's start and its gap to the previous
    // frame are set by atMs alone.
    void frame(const QByteArray& text, std::int64_t atMs, BusChannel bus = BusChannel::Blue)
    {
        for (char c : text)
            rx.take(QByteArray(1, c), atMs, bus);
    }
};

// A file that cannot be opened yields "<missing>", so it fails the comparisons with a visible
// value instead of matching an empty expectation.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(NodeFilter, ReadsHexadecimalAddressLists)
{
    struct Case {
        const char* text;
        bool valid;
        std::vector<int> shown;
    };
    // Empty or blank text shows every node; more than two hex digits, a non-hex digit or a sign
    // rejects the whole text.
    const Case cases[] = {
        {"", true, {}},
        {"  ", true, {}},
        {"05", true, {5}},
        {"5", true, {5}},
        {"03,05,0A", true, {3, 5, 10}},
        {"03, 05 ;0a", true, {3, 5, 10}},
        {"FE", true, {254}},
        {"100", false, {}},
        {"05,G1", false, {}},
        {"-5", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto f = NodeFilter::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(f.has_value(), c.valid);
        if (!f)
            continue;
        EXPECT_EQ(f->showsAll(), c.shown.empty());
        DecodedFrame none;  // noise has no address
        EXPECT_EQ(f->accepts(none), c.shown.empty());
        // Every possible address is tried: a listed node passes, any other only when the filter
        // shows all.
        for (int node = 0; node < 256; ++node) {
            DecodedFrame d;
            d.node = node;
            const bool listed = std::find(c.shown.begin(), c.shown.end(), node) != c.shown.end();
            EXPECT_EQ(f->accepts(d), c.shown.empty() || listed) << node;
        }
    }
}

TEST(Traffic, RowsNewestFirstWithRepliesReadAgainstTheirRequests)
{
    Feed f;
    // Each row's wall time is this 08:15:02 UTC anchor plus the frame's start in ms.
    f.rx.wallAnchorMs = utcMs(2026, 12, 13, 8, 15, 2);
    const QByteArray poll5 = DeviceRequest('2', 5, '7', "FF");
    f.frame(poll5, 1000);
    f.frame(reply("0110"), 1004);
    f.frame(DeviceRequest('9', 3, '5', "00"), 1030);
    f.frame(reply("05"), 1034);
    f.frame(poll5, 1060);
    // This lone "[" completes the poll sent at 1060; without it the ring would hold only four
    // frames.
    f.frame("[", 1100);
    const std::vector<RxRecord> ring = ringRecords(f.rx);
    ASSERT_EQ(ring.size(), 5u);  // the empty text before the first "[" is no frame
    EXPECT_TRUE(f.rx.RxRing[1].isEmpty() && f.rx.RxMetaRing[1].seq == 1);  // though the ring keeps it

    // Newest first: all[0] is the poll at 1060, all[1] the reply at 1034, read against the request
    // at 1030 as node 03, with gap 1034 - 1030 = 4; all[4], the oldest, gets a blank gap.
    const std::vector<TrafficRow> all = trafficRows(ring, f.rx.wallAnchorMs, NodeFilter {});
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].record.text, poll5);
    EXPECT_EQ(all[0].wallMs, f.rx.wallAnchorMs + 1060);
    EXPECT_EQ(cellText(all[1], TrafficColumn::Meaning), "Relay device 03 reply, relays 1 3 on");
    EXPECT_EQ(cellText(all[1], TrafficColumn::Gap), "4");
    EXPECT_EQ(cellText(all[3], TrafficColumn::Meaning), "Station 05 reply, inputs 10, level 01");
    EXPECT_EQ(cellText(all[4], TrafficColumn::Gap), "");
    EXPECT_EQ(cellText(all[4], TrafficColumn::Bus), "Blue");
    EXPECT_EQ(cellText(all[4], TrafficColumn::Check), "ok");

    // A request and its reply stay together under the filter.
    const std::vector<TrafficRow> five = trafficRows(ring, f.rx.wallAnchorMs, *NodeFilter::parse("05"));
    // Under "05" the reply at 1004 takes node 05 from the poll just before it, so both polls and
    // that reply pass while node 03's request and reply drop out.
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0].record.meta.startMs, 1060);
    EXPECT_EQ(five[1].record.meta.startMs, 1004);
    EXPECT_EQ(five[2].record.meta.startMs, 1000);
    EXPECT_EQ(trafficRows(ring, f.rx.wallAnchorMs, *NodeFilter::parse("03,05")).size(), 5u);
}

TEST(Traffic, CsvLinesQuoteAndEscapeWhatTheLineSent)
{
    TrafficRow row;
    row.wallMs = utcMs(2026, 12, 13, 8, 15, 2, 125);
    row.record.meta.gapMs = 30;
    row.record.text = "[2017FF49]";
    row.decoded = decodeFrame({row.record.text, BusChannel::Blue});
    EXPECT_EQ(csvHeader(), "Time (UTC),Gap (ms),Bus,Frame,Meaning,Check\r\n");
    // The meaning holds a comma, so it is quoted; the other cells go out bare.
    EXPECT_EQ(csvLine(row), "2026-12-13T08:15:02.125Z,30,Blue,[2017FF49],\"Station 01 status, pilots FF\",ok\r\n");

    // Eight bytes holding a comma, a quote, a backslash, byte 0xFF and a carriage return.
    row.record.text = QByteArray("[a,\"b\\\xFF\r", 8);
    row.record.meta = {};
    row.record.meta.bus = BusChannel::Brown;
    row.record.meta.droppedChars = 12;
    row.decoded = decodeFrame({row.record.text, BusChannel::Brown});
    // The backslash is doubled and the non-printing bytes become \xFF and \x0D; the comma and
    // quote make the cell quoted, with the quote doubled. With meta reset the gap is blank, and
    // noise gets no check text.
    EXPECT_EQ(csvLine(row), "2026-12-13T08:15:02.125Z,,Brown,\"[a,\"\"b\\\\\\xFF\\x0D\","
                            "noise (12 more characters dropped),\r\n");
}

TEST(Traffic, SavingWritesEveryFrameOrSaysWhyNot)
{
    QTemporaryDir dir;
    Feed f;
    f.rx.wallAnchorMs = utcMs(2026, 12, 13, 23, 59, 59);
    // Only frames completed after beginHistory go into history.
    f.rx.beginHistory();
    f.frame(DeviceRequest('2', 1, '7', "FF"), 0);
    f.frame(reply("0203"), 5);
    // Two seconds past the 23:59:59 anchor is 00:00:01.000 the next day, with gap 2000 - 5 = 1995.
    f.frame(QByteArray("[\x01", 2), 2000);
    f.frame("[", 2010);
    const std::deque<RxRecord> history = f.rx.history();
    ASSERT_EQ(history.size(), 3u);  // not the empty text before the first "["

    const QString path = dir.filePath("traffic.csv");
    FileResult saved = saveTrafficCsv(systemFiles(), path, history, f.rx.wallAnchorMs);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    EXPECT_EQ(readAll(path), "Time (UTC),Gap (ms),Bus,Frame,Meaning,Check\r\n"
                             "2026-12-13T23:59:59.000Z,,Blue,[2017FF49],\"Station 01 status, pilots FF\",ok\r\n"
                             "2026-12-13T23:59:59.005Z,5,Blue," + reply("0203") +
                                 ",\"Station 01 reply, inputs 03, level 02\",ok\r\n"
                                 "2026-12-14T00:00:01.000Z,1995,Blue,[\\x01,noise,\r\n");
    // A file's gaps are to the row above: where that is not the frame before, blank.
    std::deque<RxRecord> gapped = history;
    // Without the reply, the noise frame sits under the request, whose seq is not one less, so its
    // gap is blanked.
    gapped.erase(gapped.begin() + 1);
    EXPECT_TRUE(trafficCsv(gapped, f.rx.wallAnchorMs).endsWith("2026-12-14T00:00:01.000Z,,Blue,[\\x01,noise,\r\n"));

    // A place that cannot be written: the reason, and the file saved before stays.
    for (const QString& bad : {dir.filePath("missing/traffic.csv"), dir.path()}) {
        // Both a file in a folder that does not exist and the temporary folder itself fail, each
        // naming the path and a reason.
        saved = saveTrafficCsv(systemFiles(), bad, history, f.rx.wallAnchorMs);
        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(saved.path, bad);
        EXPECT_FALSE(saved.reason.isEmpty());
    }
    EXPECT_TRUE(readAll(path).startsWith("Time (UTC)"));

    // A disk that fills up part way: the file before stays as it was.
    test::MemoryFiles disk;
    // Capacity 100 cannot take the header and three rows; afterwards only the six bytes of
    // "before" are in use, so nothing of the partial write remains.
    disk.files["/t.csv"] = "before";
    disk.capacity = 100;
    saved = saveTrafficCsv(disk, "/t.csv", history, f.rx.wallAnchorMs);
    EXPECT_EQ(saved.message(), QDir::toNativeSeparators("/t.csv") + " could not be written: No space left on device");
    EXPECT_EQ(disk.files["/t.csv"], "before");
    EXPECT_EQ(disk.used(), 6);
}

TEST(TrafficLog, StartsANewFileEachDayWithItsHeader)
{
    QTemporaryDir dir;
    const std::int64_t anchor = utcMs(2026, 12, 13, 23, 59, 59);
    // A file of the same day already there is carried on, without a second header.
    {
        QFile earlier(dir.filePath("night-2026-12-13.csv"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(csvHeader() + "earlier\r\n");
    }
    TrafficLog log(dir.filePath("night.csv"), anchor);
    const FileResult started = log.start(anchor);
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    EXPECT_EQ(log.currentPath(), dir.filePath("night-2026-12-13.csv"));
    Feed f;
    // The log is fed through onFrame, which fires as each frame completes.
    f.rx.onFrame = [&](const RxRecord& r) {
        const FileResult appended = log.append(r);
        EXPECT_TRUE(appended.ok()) << appended.message().toStdString();
    };
    f.frame("[2017FF49]", 0);
    f.frame(reply("0000"), 999);
    // At 1000 ms this frame falls on 14 December, so it opens a new dated file with its own
    // header; its gap of 1 to the reply at 999 stays because the two frames are consecutive.
    f.frame("[901500DF]", 1000);
    f.frame("[", 1100);
    EXPECT_EQ(log.currentPath(), dir.filePath("night-2026-12-14.csv"));
    // No row for the empty text before the first "[".
    EXPECT_EQ(readAll(dir.filePath("night-2026-12-13.csv")),
              csvHeader() + "earlier\r\n" +
                  "2026-12-13T23:59:59.000Z,,Blue,[2017FF49],\"Station 01 status, pilots FF\",ok\r\n" +
                  "2026-12-13T23:59:59.999Z,999,Blue," + reply("0000") + ",\"Station 01 reply, inputs 00, level 00\",ok\r\n");
    EXPECT_EQ(readAll(dir.filePath("night-2026-12-14.csv")),
              csvHeader() + "2026-12-14T00:00:00.000Z,1,Blue,[901500DF],Relay device 01 command 00,ok\r\n");
    // The date is put before a ".csv" suffix, or after the whole name when there is none.
    EXPECT_EQ(log.pathFor(QDate(2027, 1, 2)), dir.filePath("night-2027-01-02.csv"));
    EXPECT_EQ(TrafficLog(dir.filePath("bus.log"), 0).pathFor(QDate(2027, 1, 2)), dir.filePath("bus.log-2027-01-02.csv"));
}

TEST(TrafficLog, AFullDiskStopsTheLogWithItsReasonAndWholeRowsOnly)
{
    const QString path = QStringLiteral("/logs/night-1970-01-01.csv");
    const RxRecord r {"[2017FF49]", {}};
    // With no row above and anchor 0, this row has a blank gap and a 1970-01-01 time, the date
    // that also names the file.
    const QByteArray row = csvLine(fileRow(r, nullptr, 0));
    // The header cut short, then rows cut at different places.
    for (const qint64 capacity : {qint64(30), csvHeader().size() + 3 * row.size() + 1, csvHeader().size() + 5 * row.size() - 1}) {
        SCOPED_TRACE(capacity);
        test::MemoryFiles disk;
        // The header is 45 bytes, so 30 cuts it; header + 3 rows + 1 takes three rows and cuts the
        // fourth after one byte; header + 5 rows - 1 takes four and cuts the fifth one byte short.
        disk.capacity = capacity;
        TrafficLog log(QStringLiteral("/logs/night.csv"), 0, disk);
        int written = 0;
        FileResult last = log.start(0);
        if (last.ok())
            while ((last = log.append(r)).ok())
                ++written;
        // Traced: (3 rows + 1) / row = 3 and (5 rows - 1) / row = 4 whole rows.
        EXPECT_EQ(written, capacity == 30 ? 0 : (capacity - csvHeader().size()) / row.size());
        EXPECT_FALSE(log.running());
        EXPECT_EQ(last.message(), QDir::toNativeSeparators(path) + " could not be written: No space left on device");
        // What met the full disk was taken back out: the file ends with a whole row.
        const QByteArray kept = disk.files[path];
        // When the header itself was cut, no bytes are kept at all.
        EXPECT_EQ(kept, capacity == 30 ? QByteArray() : csvHeader() + row.repeated(written));
        // Once stopped, the log repeats its last failure and writes nothing more.
        EXPECT_EQ(log.append(r).message(), last.message());
        EXPECT_EQ(disk.files[path], kept);
    }

    // Nothing is appended to what is not a regular file, nor in a folder that refuses.
    test::MemoryFiles disk;
    disk.devices.insert(path);
    TrafficLog device(QStringLiteral("/logs/night.csv"), 0, disk);
    const QString notRegular = device.start(0).message();
    EXPECT_TRUE(notRegular.contains("it is not a regular file")) << notRegular.toStdString();
    disk.devices.clear();
    disk.refusingFolders["/logs"] = "Read-only file system";
    TrafficLog readOnly(QStringLiteral("/logs/night.csv"), 0, disk);
    const QString refused = readOnly.start(0).message();
    EXPECT_TRUE(refused.endsWith("night-1970-01-01.csv could not be written: Read-only file system"))
        << refused.toStdString();
    // Neither refusal created a file.
    EXPECT_TRUE(disk.files.empty());

    QTemporaryDir dir;
    // On the real file system a missing folder fails with the reason that opening the file for
    // writing gives.
    TrafficLog nowhere(dir.filePath("missing/night.csv"), 0);
    const FileResult missing = nowhere.start(0);
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.message().contains(
        test::reasonItCannotOpen(dir.filePath("missing/night-1970-01-01.csv"), QIODevice::WriteOnly)))
        << missing.message().toStdString();
}

TEST(Traffic, TableLinesPadEveryColumnAndCutWhatIsTooLong)
{
    TrafficRow row;
    row.wallMs = 0;
    row.record.meta.gapMs = 1234;
    row.record.meta.bus = BusChannel::Brown;
    row.record.text = "[9601100511]";
    row.decoded = decodeFrame({row.record.text, BusChannel::Brown});
    // A line is the fixed 68 characters plus this 24-character meaning column.
    const int meaning = 24;
    const QString header = trafficHeaderLine(meaning);
    const QString line = trafficLine(row, meaning);
    EXPECT_EQ(header.size(), trafficLineFixedChars() + meaning);
    EXPECT_EQ(line.size(), header.size());
    // Every cell starts where its heading does; the gap is right-aligned under its own.
    for (TrafficColumn c : {TrafficColumn::Bus, TrafficColumn::Frame, TrafficColumn::Meaning, TrafficColumn::Check})
        EXPECT_EQ(line.indexOf(cellText(row, c)), header.indexOf(trafficHeaders()[int(c)])) << int(c);
    // "Gap (ms)" and its column are both 8 wide, so the right-aligned number ends where the
    // heading does.
    EXPECT_EQ(line.indexOf("1234") + 4, header.indexOf("Gap (ms)") + 8);
    // The local time of day of wall time 0, then the two-space column gap.
    EXPECT_TRUE(line.startsWith(timeOfDayText(0) + "  "));

    // A frame or a meaning too long for its column is cut short, visibly.
    row.record.text = "[" + QByteArray(60, 'N');
    row.decoded = decodeFrame({row.record.text, BusChannel::Brown});
    row.record.meta.droppedChars = 5;
    // The 61-character frame overflows its 28-character column and the meaning, starting "cut",
    // overflows its 10; each keeps one character short of its width and ends in an ellipsis.
    const QString cut = trafficLine(row, 10);
    EXPECT_EQ(cut.size(), trafficLineFixedChars() + 10);
    EXPECT_EQ(cut.count(QChar(0x2026)), 2);
    EXPECT_TRUE(cut.contains("cut (5 mo" + QString(QChar(0x2026))));
}
