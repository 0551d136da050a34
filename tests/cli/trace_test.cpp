/*
 * Checks --trace and the send command against a CliRig's simulated installation. For each command
 * and each output format, the exchanges read back from the output are compared, in order and one
 * by one, with the frames the rig's link logged as written. Small readers in the anonymous
 * namespace turn plain text, CSV rows and the write log into comparable strings. The send tests
 * check cli::FramedRequest against the request table's requestFrame for both buses, and check that
 * exactly that frame is written once per run.
 */
#include "clirig.h"
#include "commands.h"
#include "requestkinds.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

QStringList lines(const QString& text)
{
    // Empty parts are dropped, so a final line end or a blank line adds no entry.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The cells of one CSV row (RFC 4180).
QStringList csvCells(const QString& row)
{
    // The list starts with one empty cell, so a row with no comma gives one cell and an empty row
    // gives one empty cell.
    QStringList cells {QString()};
    bool quoted = false;
    for (int i = 0; i < row.size(); ++i) {
        const QChar c = row[i];
        // Inside quotes a doubled quote is one literal quote. For example, a,"b,""c""" gives the
        // cells a and b,"c": the quoted comma stays in the cell and each "" becomes ".
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"')
            cells.back() += row[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells << QString();
        else
            cells.back() += c;
    }
    return cells;
}

std::vector<QByteArray> writtenFrames(const test::CliRig& rig)
{
    std::vector<QByteArray> frames;
    // Only the second member of each log entry is kept, the bytes written, in logged order.
    for (const auto& w : rig.link.writeLog)
        frames.push_back(w.second);
    return frames;
}

} // namespace

// Every frame the command wrote is one exchange, in order, in each format.
TEST(CliTrace, EveryExchangeInEachFormat)
{
    // Each command runs in all three formats, each on a fresh rig, so frames from one run cannot
    // leak into another comparison.
    const QStringList commands[] = {
        {"discover", "--port", "sim", "--local"},
        {"scan", "--port", "sim", "--network", "--cycles", "2"},
        {"station", "--port", "sim"},
        {"configure", "--port", "sim", "--type", "1", "--yes"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        for (const char* format : {"", "--csv", "--json"}) {
            SCOPED_TRACE(format);
            test::CliRig rig;
            // The same installation every time: a standard station at 00, a station at 01 with
            // default settings, and a panel at 05.
            rig.inst.add<sim::SimStation>(0x00).standardType = 0x3B;
            rig.inst.add<sim::SimStation>(0x01);
            rig.inst.add<sim::SimPanel>(0x05);
            QStringList args = command;
            args << "--trace";
            // An empty format string selects the plain-text table, because *format is then the
            // terminating zero and nothing is appended.
            if (*format)
                args << format;
            const int status = rig.run(args);
            // Either status is accepted, since some commands ask addresses that do not answer;
            // only the trace is under test here.
            EXPECT_TRUE(status == cli::ExitDone || status == cli::ExitNoAnswer) << rig.err.toStdString();
            const std::vector<QByteArray> written = writtenFrames(rig);
            // Without this check, a command that wrote nothing would pass the count comparison
            // below with zero traced exchanges.
            ASSERT_FALSE(written.empty());
            QStringList requests;  // as traced, in order
            QStringList verdicts;
            if (QLatin1String(format) == "--json") {
                const QJsonArray exchanges = rig.json().value("exchanges").toArray();
                for (const QJsonValue& v : exchanges) {
                    const QJsonObject x = v.toObject();
                    requests << x.value("request").toString();
                    verdicts << x.value("verdict").toString();
                    // Exchanges are numbered from 1 with no gaps: after the append, the list's
                    // size is the number this exchange must carry.
                    EXPECT_EQ(x.value("exchange").toInt(), requests.size());
                    EXPECT_TRUE(x.value("time").toString().startsWith("2024-05-01T12:"));
                }
            } else if (QLatin1String(format) == "--csv") {
                // CSV rows end with CR LF. The header's columns put the request at index 5 and the
                // verdict at index 7.
                const QStringList rows = rig.out.split("\r\n");
                ASSERT_EQ(rows.front(), "exchange,time,bus,address,asked,request,reply,verdict,reply_ms");
                // Only rows numbered 1, 2, 3 and so on in sequence are taken. Reading stops at the
                // first row that does not start with its own number and a comma, such as the empty
                // string after the final CR LF.
                for (int i = 1; i < rows.size() && rows[i].startsWith(QString::number(i) + ","); ++i) {
                    const QStringList cells = csvCells(rows[i]);
                    requests << cells.value(5);
                    verdicts << cells.value(7);
                }
            } else {
                for (const QString& line : lines(rig.out)) {
                    if (!line.startsWith('#'))
                        continue;
                    // Plain-text exchange rows start with '#' and separate nine columns with two
                    // spaces, in the CSV header's order, so the request is cell 5 and the verdict
                    // cell 7.
                    const QStringList cells = line.split("  ");
                    ASSERT_EQ(cells.size(), 9) << line.toStdString();
                    EXPECT_EQ(cells[0], "#" + QString::number(requests.size() + 1));
                    requests << cells[5];
                    verdicts << cells[7];
                }
            }
            // There is one traced exchange per written frame, and each traced request must equal
            // that frame's bytes.
            ASSERT_EQ(requests.size(), int(written.size()));
            for (std::size_t i = 0; i < written.size(); ++i)
                EXPECT_EQ(requests[int(i)], QString::fromLatin1(written[i])) << i;
            if (command.front() != "configure") {
                EXPECT_TRUE(verdicts.contains("good"));
            }
            // The test requires at least one address that discover asks to go unanswered.
            if (command.front() == "discover") {
                EXPECT_TRUE(verdicts.contains("no reply"));
            }
            if (command.front() == "configure") {
                // The last frame configure writes is the one that sets the type, and nothing is
                // read back for it.
                EXPECT_EQ(verdicts.back(), "nothing read back");
            }
        }
    }
}

TEST(CliTrace, WithoutTraceNoExchangeIsPrinted)
{
    test::CliRig rig;
    rig.inst.add<sim::SimStation>(0x00).standardType = 0x3B;
    ASSERT_EQ(rig.run({"station", "--port", "sim", "--json"}), cli::ExitDone);
    // Without --trace, the JSON has no exchanges key and the plain table has no numbered rows.
    EXPECT_FALSE(rig.json().contains("exchanges"));
    ASSERT_EQ(rig.run({"station", "--port", "sim"}), cli::ExitDone);
    EXPECT_FALSE(rig.out.contains("#1"));
}

// send adds each bus's checksum and brackets as the request table's frames
// have them, and sends exactly that, once.
TEST(CliSend, BothDialectsAsTheRequestTableWritesThem)
{
    // Each case holds the bus name, the text as typed, the frame the request table builds for it,
    // the check verdict the output must print, and the exit status.
    struct Case {
        const char* bus;
        const char* text;
        QByteArray frame;
        const char* verdict;
        int status;
    } cases[] = {
        {"device", "2017FF", requestFrame(RequestKind::StationStatus, 0x01, "FF"), "good", cli::ExitDone},
        {"device", "2007FF", requestFrame(RequestKind::StationStatus, 0x00, "FF"), "good", cli::ExitDone},
        {"device", "2098", requestFrame(RequestKind::StationG3Type, 0x09), "no reply", cli::ExitNoAnswer},
        {"device", "90355A", requestFrame(RequestKind::Relay, 0x03, "5A"), "no reply", cli::ExitNoAnswer},
        {"device", "2004*1", requestFrame(RequestKind::StationSetType, 0x00, "*1"), "nothing read back",
         cli::ExitDone},
        {"panel", "05A", requestFrame(RequestKind::PanelPoll, 0x05), "good", cli::ExitDone},
        {"panel", "0525", requestFrame(RequestKind::PanelStatus, 0x05), "good", cli::ExitDone},
        {"panel", "06A", requestFrame(RequestKind::PanelPoll, 0x06), "no reply", cli::ExitNoAnswer},
        {"panel", "05100311", requestFrame(RequestKind::PanelRelay, 0x05, "0311"), "good", cli::ExitDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Panel text is framed for the Brown channel and device text for the Blue one; the result
        // must match the table's frame byte for byte.
        EXPECT_EQ(cli::FramedRequest(QLatin1String(c.bus) == "panel" ? BusChannel::Brown : BusChannel::Blue, c.text),
                  c.frame);
        test::CliRig rig;
        rig.inst.add<sim::SimStation>(0x00);
        rig.inst.add<sim::SimStation>(0x01);
        rig.inst.add<sim::SimPanel>(0x05);
        // Only stations 00 and 01 and panel 05 exist, so the requests to 09, 03 and panel 06 go
        // unanswered and end with ExitNoAnswer.
        ASSERT_EQ(rig.run({"send", "--port", "sim", "--bus", c.bus, c.text}), c.status) << rig.err.toStdString();
        const QStringList out = lines(rig.out);
        ASSERT_GE(out.size(), 6);
        EXPECT_EQ(out[0], QStringLiteral("frame    %1 on the %2 bus").arg(QString::fromLatin1(c.frame), c.bus));
        EXPECT_EQ(out[4], QStringLiteral("check    %1").arg(c.verdict));
        EXPECT_EQ(writtenFrames(rig), std::vector<QByteArray> {c.frame});
        // DTR is raised exactly when the panel bus is used.
        EXPECT_EQ(rig.link.dtr(), QLatin1String(c.bus) == "panel");
    }
}

TEST(CliSend, RawUnknownAndFormats)
{
    test::CliRig rig;
    // The rig is reused for every step below. Each run's write log starts empty, as the empty log
    // after the refused run further down shows.
    auto& st = rig.inst.add<sim::SimStation>(0x01);

    // Exactly as given, no checksum added: the station takes no frame with a wrong one.
    ASSERT_EQ(rig.run({"send", "--port", "sim", "--bus", "device", "--raw", "[2017FF00]"}), cli::ExitNoAnswer);
    EXPECT_EQ(writtenFrames(rig), std::vector<QByteArray> {"[2017FF00]"});

    // A request the table does not know: its reply's length must be said.
    EXPECT_EQ(rig.run({"send", "--port", "sim", "--bus", "device", "2019"}), cli::ExitUsage);
    EXPECT_TRUE(rig.err.contains("--expect-length")) << rig.err.toStdString();
    EXPECT_TRUE(writtenFrames(rig).empty());
    // With --expect-length 8 the frame is sent once. Nothing answers it, giving ExitNoAnswer.
    EXPECT_EQ(rig.run({"send", "--port", "sim", "--bus", "device", "2019", "--expect-length", "8"}),
              cli::ExitNoAnswer);
    EXPECT_EQ(writtenFrames(rig).size(), 1u);

    // Extra characters after the reply are shown with it.
    st.faults.extraChars = true;
    ASSERT_EQ(rig.run({"send", "--port", "sim", "--bus", "device", "2017FF", "--json"}), cli::ExitDone);
    const QJsonObject doc = rig.json();
    EXPECT_EQ(doc.value("command").toString(), "send");
    EXPECT_EQ(doc.value("frame").toString(), QString::fromLatin1(requestFrame(RequestKind::StationStatus, 1, "FF")));
    const QJsonObject x = doc.value("exchanges").toArray().at(0).toObject();
    EXPECT_EQ(x.value("verdict").toString(), "good");
    // The check still passes, and the extra characters stay at the end of the reported reply text.
    EXPECT_TRUE(x.value("reply").toString().endsWith("5]")) << x.value("reply").toString().toStdString();
    EXPECT_GT(x.value("reply_ms").toDouble(), 0);

    // The window decides: the reply, complete after 6.7 ms, is late for a 5 ms window.
    st.faults.extraChars = false;
    ASSERT_EQ(rig.run({"send", "--port", "sim", "--bus", "device", "2017FF", "--window", "5", "--csv"}),
              cli::ExitNoAnswer);
    // The CSV has the header row and one exchange row. Empty parts are dropped, so the final CR LF
    // adds no row.
    const QStringList rows = rig.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].contains(",late by ")) << rows[1].toStdString();

    // The help says plainly what a frame can do.
    ASSERT_EQ(rig.run({"send", "--help"}), cli::ExitDone);
    EXPECT_TRUE(rig.out.contains("A frame can change a device")) << rig.out.toStdString();
}
