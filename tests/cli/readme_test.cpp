// Every qndt-cli example in README.md is what this build prints: each is run
// against the demonstration installation on the virtual clock, with the parts
// that vary from run to run (times of day, reply times, durations, the
// commit) masked.
// Examples run in a folder of their own that holds hall.qndt.json, the
// installation record the README shows; one that ends in "; echo $?" shows
// its exit status as its last line, the others end with status 0.
#include "cliargs.h"
#include "clirig.h"
#include "demo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

struct Example {
    QString command;
    QStringList output;
};

QStringList readmeLines()
{
    QFile f(QStringLiteral(QNDT_README));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// The README's installation record: its first JSON block.
QByteArray readmeRecord(const QStringList& lines)
{
    const int start = int(lines.indexOf(QStringLiteral("```json")));
    const int end = start < 0 ? -1 : int(lines.indexOf(QStringLiteral("```"), start + 1));
    return end < 0 ? QByteArray() : lines.mid(start + 1, end - start - 1).join(QLatin1Char('\n')).toUtf8();
}

// "    $ qndt-cli ..." and the indented lines after it.
std::vector<Example> examples(const QStringList& lines)
{
    std::vector<Example> found;
    const QString prompt = QStringLiteral("    $ ");
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(prompt + QStringLiteral("qndt-cli ")))
            continue;
        Example e {lines[i].mid(prompt.size()), {}};
        while (i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("    ")) &&
               !lines[i + 1].startsWith(prompt))
            e.output << lines[++i].mid(4);
        found.push_back(e);
    }
    return found;
}

QString masked(QString line)
{
    static const QRegularExpression timeOfDay(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\b"));
    static const QRegularExpression replyTimes(QStringLiteral("\\b\\d+\\.\\d/\\d+\\.\\d/\\d+\\.\\d\\b"));
    static const QRegularExpression duration(QStringLiteral(" in \\d+\\.\\d s$"));
    line.replace(timeOfDay, QStringLiteral("HH:MM:SS.mmm"));
    line.replace(replyTimes, QStringLiteral("n.n/n.n/n.n"));
    line.replace(duration, QStringLiteral(" in n.n s"));
    // The commit a build was made from, where it knew it.
    static const QRegularExpression commit(QStringLiteral(" \\(commit [0-9a-f]+\\)$"));
    line.remove(commit);
    static const QRegularExpression served(QStringLiteral("http://127\\.0\\.0\\.1:\\d+/"));
    line.replace(served, QStringLiteral("http://127.0.0.1:PORT/"));
    // CSV lines end in CR LF.
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// expected may hold "..." for any number of lines.
bool sameLines(const QStringList& expected, const QStringList& actual)
{
    int a = 0;
    for (int e = 0; e < expected.size(); ++e) {
        if (expected[e] == QLatin1String("...")) {
            if (e + 1 == expected.size())
                return true;
            while (a < actual.size() && actual[a] != expected[e + 1])
                ++a;
            continue;
        }
        if (a >= actual.size() || actual[a] != expected[e])
            return false;
        ++a;
    }
    return a == actual.size();
}

} // namespace

TEST(Readme, EveryQndtCliExampleIsWhatThisBuildPrints)
{
    const QStringList lines = readmeLines();
    const std::vector<Example> found = examples(lines);
    ASSERT_GE(found.size(), 7u);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile record(folder.filePath(QStringLiteral("hall.qndt.json")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    ASSERT_GT(record.write(readmeRecord(lines)), 0);
    record.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const Example& e : found) {
        SCOPED_TRACE(e.command.toStdString());
        test::CliRig rig;
        sim::buildDemonstration(rig.inst);
        // The ports of the README's example: a built-in port and a USB adapter.
        DetectedPort ttyS0;
        ttyS0.portName = "ttyS0";
        ttyS0.systemLocation = "/dev/ttyS0";
        ttyS0.portNumber = 1;
        DetectedPort usb;
        usb.portName = "ttyUSB0";
        usb.systemLocation = "/dev/ttyUSB0";
        usb.description = "USB-RS485 Cable";
        usb.manufacturer = "FTDI";
        usb.serialNumber = "A10KZ3";
        usb.vendorId = 0x0403;
        usb.productId = 0x6001;
        rig.systemPorts = {ttyS0, usb};

        const QString echo = QStringLiteral("; echo $?");
        const bool showsStatus = e.command.endsWith(echo);
        const QString command = showsStatus ? e.command.chopped(echo.size()) : e.command;
        QStringList args = QProcess::splitCommand(command).mid(1);
#ifdef _WIN32
        if (args.value(0) == QLatin1String("watch"))
            continue; // the Windows build has no watch
#endif
        // A watch runs until it is stopped: ten seconds of the demonstration,
        // served on any free port so runs side by side never clash.
        if (args.value(0) == QLatin1String("watch") && args.contains(QStringLiteral("--listen"))) {
            rig.interruptWhen = [&rig] { return rig.nowMs() >= 10000; };
            args[args.indexOf(QStringLiteral("--listen")) + 1] = QStringLiteral("127.0.0.1:0");
        }
        const int status = rig.run(args);
        if (!showsStatus) {
            EXPECT_EQ(status, cli::ExitDone) << rig.err.toStdString();
        }
        QStringList expected, actual;
        for (const QString& l : e.output)
            expected << masked(l);
        for (const QString& l : rig.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            actual << masked(l);
        if (showsStatus)
            actual << QString::number(status);
        EXPECT_TRUE(sameLines(expected, actual)) << "README:\n"
                                                 << expected.join('\n').toStdString() << "\nthis build:\n"
                                                 << actual.join('\n').toStdString() << "\nunmasked:\n"
                                                 << rig.out.toStdString();
    }
    QDir::setCurrent(before);
}

TEST(Readme, ExitStatusesAreTheHelps)
{
    const QStringList lines = readmeLines();
    QString paragraph;
    for (const QString& line : lines) {
        if (paragraph.isEmpty() && !line.startsWith(QStringLiteral("Exit status:")))
            continue;
        if (line.trimmed().isEmpty())
            break;
        paragraph += line + QLatin1Char(' ');
    }
    EXPECT_EQ(paragraph.simplified(), cli::ExitStatusText());
}
