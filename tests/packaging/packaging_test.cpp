// What the packages install, held against this build: the manual pages name
// the commands and options of the programs built, the watch's unit runs a
// command line the program takes as its user with its settings, every file
// lands where the system looks for it, and the desktop entry, metainfo and
// unit pass their own tools' checks wherever those are installed.
#include "cliargs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace qndt;

namespace {

// exitCode stays -1 when the process did not finish in time or did not exit normally.
struct Ran {
    int exitCode = -1;
    QString output;  // standard output and error together
};

// Both channels are merged, so output holds stdout and stderr in the order they came. An empty env
// leaves the inherited environment. After 120 seconds the process is killed and reaped, and a
// message is returned instead of its output.
Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return Ran {-1, program + QStringLiteral(" did not finish")};
    }
    // A crash counts as -1, so a crashed tool can never look like exit code 0.
    return Ran {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString readText(const QString& path)
{
    QFile f(path);
    // An unreadable file records a failure naming its path but still returns an empty string, so
    // the calling test carries on and reports what is missing.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

QString buildFile(const char* name)
{
    // The adjacent string literals join at compile time. For example, the build directory plus
    // "man/qndt.1" gives the page inside the build tree.
    return QStringLiteral(QNDT_BUILD_DIR "/") + QLatin1String(name);
}

QString packagingFile(const char* name)
{
    return QStringLiteral(QNDT_SOURCE_DIR "/packaging/linux/") + QLatin1String(name);
}

// The first capture of every match of pattern in text.
std::set<QString> matches(const QString& pattern, const QString& text)
{
    std::set<QString> found;
    // MultilineOption lets ^ and $ match at each line. The std::set drops repeats, so an option
    // listed twice is checked once.
    auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(1));
    return found;
}

// The value of a unit's, desktop entry's or settings file's "key=value" line.
QString valueOf(const QString& text, const QString& key)
{
    // Only the first matching line counts, and a missing key yields an empty string. Callers pass
    // '#' plus a name to read a commented-out default, such as "#PORT=x" giving "x".
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=(.*)$"),
                              QRegularExpression::MultilineOption)
        .match(text)
        .captured(1);
}

// The commands qndt-cli's help lists.
QStringList cliCommands()
{
    // The list is read from the top-level help: lines indented by two spaces after a "Commands:"
    // line, up to the first line that is not indented. For example, "  scan   Scan the bus" gives
    // "scan".
    const Ran help = run(QStringLiteral(QNDT_CLI_EXE), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.output.toStdString();
    QStringList commands;
    bool inList = false;
    for (const QString& line : help.output.split('\n')) {
        if (line == QLatin1String("Commands:"))
            inList = true;
        else if (inList && line.startsWith(QLatin1String("  ")))
            commands << line.trimmed().section(' ', 0, 0);
        else if (inList)
            break;
    }
    return commands;
}

bool cliHasVersion()
{
    return run(QStringLiteral(QNDT_CLI_EXE), {QStringLiteral("--version")}).exitCode == 0;
}

TEST(PackageManPages, QndtCliNamesEveryCommandAndOptionTheBuildTakes)
{
    const QString page = readText(buildFile("man/qndt-cli.1"));
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH QNDT-CLI 1 \"\" \"qndt " QNDT_VERSION "\"")));

    const QStringList commands = cliCommands();
    // Requiring at least eight commands keeps a help layout the parser no longer recognises from
    // passing with an empty loop.
    ASSERT_GE(commands.size(), 8);
    std::set<QString> helped;  // every option some help names
    for (const QString& command : commands) {
        EXPECT_TRUE(page.contains(QStringLiteral("\n.SS ") + command + '\n')) << command.toStdString();
        const Ran help = run(QStringLiteral(QNDT_CLI_EXE), {command, QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command.toStdString();
        // This command's section: its options, each as the page sets a term.
        const QString section = page.section(QStringLiteral("\n.SS ") + command + '\n', 1).section(QStringLiteral("\n.SS "), 0, 0);
        // An option counts only when a help line begins with two spaces and then "--", which skips
        // options mentioned in running text.
        const std::set<QString> options = matches(QStringLiteral(R"(^  (--[a-z0-9-]+))"), help.output);
        EXPECT_FALSE(options.empty()) << command.toStdString();
        for (const QString& option : options) {
            helped.insert(option);
            // The page escapes hyphens and sets terms in bold, so "--port" must appear as
            // \fB\-\-port\fR.
            EXPECT_TRUE(section.contains(QStringLiteral("\\fB") + QString(option).replace('-', QLatin1String("\\-")) + QStringLiteral("\\fR")))
                << command.toStdString() << ' ' << option.toStdString();
        }
    }
    // Global options from the top-level help are also legitimate in the page.
    for (const QString& option : matches(QStringLiteral(R"(^  (--[a-z0-9-]+))"), run(QStringLiteral(QNDT_CLI_EXE), {QStringLiteral("--help")}).output))
        helped.insert(option);
    // And nothing the build does not take.
    for (QString option : matches(QStringLiteral(R"(\\fB((?:\\-)+[a-z0-9\\-]+)\\fR)"), page)) {
        option.replace(QLatin1String("\\-"), QLatin1String("-"));
        EXPECT_TRUE(helped.count(option)) << option.toStdString() << " is in the page, not in the help";
    }
}

TEST(PackageManPages, QndtCarriesTheVersion)
{
    const QString page = readText(buildFile("man/qndt.1"));
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH QNDT 1 \"\" \"qndt " QNDT_VERSION "\"")));
    EXPECT_TRUE(page.contains(QStringLiteral(".B \\-\\-version\n")));
    // The page is checked first, so its header and --version entry are still tested when the
    // programs cannot report a version.
    if (!cliHasVersion())
        GTEST_SKIP() << "this build's programs have no --version yet";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI program start and answer --version without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Ran version = run(QStringLiteral(QNDT_EXE), {QStringLiteral("--version")}, env);
    EXPECT_EQ(version.exitCode, 0) << version.output.toStdString();
    EXPECT_TRUE(version.output.contains(QStringLiteral(QNDT_VERSION))) << version.output.toStdString();
}

// groff's own check of both pages, where it is installed.
TEST(PackageManPages, RenderWithoutWarnings)
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        GTEST_SKIP() << "groff is not installed";
    for (const char* page : {"man/qndt.1", "man/qndt-cli.1"}) {
        // With -ww all warnings are enabled, and -z throws away the rendered text, so any output
        // at all is a warning.
        const Ran r = run(groff, {"-man", "-ww", "-z", "-Tutf8", buildFile(page)});
        EXPECT_EQ(r.exitCode, 0) << page;
        EXPECT_EQ(r.output, QString()) << page;
    }
}

struct Installed {
    QTemporaryDir root;
    QString prefix;  // where the build installs, inside root
    Ran install;
};

// The build installed with `cmake --install` into a directory of its own.
const Installed& installed()
{
    // The function-local static installs once per test process and shares the tree across the
    // PackageInstall tests. Its temporary directory lives until exit. A failed install is stored,
    // not asserted, so each test reports it.
    static Installed tree = [] {
        Installed t;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), t.root.path());
        t.install = run(QStringLiteral(QNDT_CMAKE), {"--install", QStringLiteral(QNDT_BUILD_DIR)}, env);
        // cmake prepends DESTDIR to the absolute install prefix, so files land under root followed
        // by the prefix.
        t.prefix = t.root.path() + QStringLiteral(QNDT_INSTALL_PREFIX);
        return t;
    }();
    return tree;
}

TEST(PackageInstall, PutsEveryFileWhereTheSystemLooks)
{
    const Installed& t = installed();
    ASSERT_EQ(t.install.exitCode, 0) << t.install.output.toStdString();
    // The unit, sysusers and default-settings files go to absolute system directories, so they are
    // found under root rather than prefix.
    const QString prefix = t.prefix, root = t.root.path();
    const QStringList files = {
        prefix + "/bin/qndt",
        prefix + "/bin/qndt-cli",
        prefix + "/share/applications/com.norvel.qndt.desktop",
        prefix + "/share/metainfo/com.norvel.qndt.metainfo.xml",
        prefix + "/share/icons/hicolor/16x16/apps/qndt.png",
        prefix + "/share/icons/hicolor/32x32/apps/qndt.png",
        prefix + "/share/icons/hicolor/48x48/apps/qndt.png",
        prefix + "/share/icons/hicolor/256x256/apps/qndt.png",
        prefix + "/share/man/man1/qndt.1",
        prefix + "/share/man/man1/qndt-cli.1",
        prefix + "/share/qndt/watch-alerts.yml",
        root + QNDT_UNIT_DIR "/qndt-watch@.service",
        root + QNDT_SYSUSERS_DIR "/qndt-watch.conf",
        root + QNDT_SYSCONF_DIR "/default/qndt-watch",
    };
    for (const QString& file : files)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(prefix + "/bin/qndt-cli").isExecutable());
    // The desktop entry starts the program installed, with the icon installed.
    const QString entry = readText(prefix + "/share/applications/com.norvel.qndt.desktop");
    // Exec and Icon are bare names, so they resolve through PATH and the icon theme to the files
    // installed above.
    EXPECT_EQ(valueOf(entry, "Exec"), QStringLiteral("qndt"));
    EXPECT_EQ(valueOf(entry, "Icon"), QStringLiteral("qndt"));
    const QString metainfo = readText(prefix + "/share/metainfo/com.norvel.qndt.metainfo.xml");
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">com.norvel.qndt.desktop</launchable>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"" QNDT_VERSION "\"")));
}

// Each tool's own check of what it knows, where it is installed.
TEST(PackageInstall, PassesTheDesktopsOwnChecks)
{
    const Installed& t = installed();
    ASSERT_EQ(t.install.exitCode, 0);
    const struct {
        const char* tool;
        QStringList args;
    } checks[] = {
        {"desktop-file-validate", {t.prefix + "/share/applications/com.norvel.qndt.desktop"}},
        {"appstreamcli", {"validate", "--no-net", "--pedantic", t.prefix + "/share/metainfo/com.norvel.qndt.metainfo.xml"}},
    };
    // A tool that is not installed is skipped alone. The test is skipped only when neither could
    // run, so one missing tool does not hide the other's check.
    int ran = 0;
    for (const auto& check : checks) {
        const QString exe = QStandardPaths::findExecutable(QLatin1String(check.tool));
        if (exe.isEmpty())
            continue;
        ++ran;
        const Ran r = run(exe, check.args);
        EXPECT_EQ(r.exitCode, 0) << check.tool << ": " << r.output.toStdString();
    }
    if (ran == 0)
        GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed (scripts/setup.sh installs them)";
}

TEST(PackageWatchUnit, RunsTheWatchAsItsUserWithItsSettings)
{
    const QString unit = readText(buildFile("qndt-watch@.service"));
    const QString settings = readText(packagingFile("qndt-watch.default"));
    const QString sysusers = readText(packagingFile("qndt-watch.sysusers"));

    // The command line with the instance /dev/serial/by-id/usb-X and the
    // unit's defaults, which the settings file shows commented out.
    QString exec = valueOf(unit, "ExecStart");
    EXPECT_TRUE(exec.startsWith(QStringLiteral(QNDT_INSTALL_PREFIX "/bin/qndt-cli "))) << exec.toStdString();
    // %f is the instance's path specifier. A sample serial device stands in for it, so the command
    // can be parsed as an instance would run it.
    exec.replace(QLatin1String("%f"), QLatin1String("/dev/serial/by-id/usb-X"));
    // Environment= holds space-separated NAME=value pairs. section('=', 1) keeps any later '=' in
    // the value. Each pair must equal the settings file's commented default and is then
    // substituted for ${NAME} in the command.
    for (const QString& assignment : valueOf(unit, "Environment").split(' ')) {
        const QString name = assignment.section('=', 0, 0), value = assignment.section('=', 1);
        EXPECT_EQ(valueOf(settings, '#' + name).toStdString(), value.toStdString()) << name.toStdString();
        exec.replace("${" + name + '}', value);
    }
    // mid(1) drops the program path, so ParseArgs sees only arguments, as the real program would.
    const cli::Parsed parsed = cli::ParseArgs(exec.split(' ', Qt::SkipEmptyParts).mid(1));
    ASSERT_FALSE(parsed.error) << parsed.error->message.toStdString();
    EXPECT_EQ(parsed.args->command, cli::Command::Watch);
    EXPECT_EQ(parsed.args->port, QStringLiteral("/dev/serial/by-id/usb-X"));
    EXPECT_EQ(parsed.args->bus, BusChannel::Blue);
    EXPECT_EQ(parsed.args->listen, QStringLiteral("127.0.0.1:9464"));
    // The leading "-" lets the unit start when the settings file is absent.
    EXPECT_EQ(valueOf(unit, "EnvironmentFile"), QStringLiteral("-" QNDT_SYSCONF_DIR "/default/qndt-watch"));

    // Its own system user, in the group that may open serial ports.
    const QString user = valueOf(unit, "User");
    // In sysusers syntax, a "u" line creates the user and an "m" line adds it to a group. dialout
    // is the group the unit also grants through SupplementaryGroups.
    EXPECT_TRUE(sysusers.contains(QStringLiteral("\nu ") + user + ' ')) << user.toStdString();
    EXPECT_TRUE(sysusers.contains(QStringLiteral("\nm ") + user + QStringLiteral(" dialout\n")));
    // Each directive must be a whole line, and newlines on both sides keep a longer value from
    // matching. "CapabilityBoundingSet=" with nothing after it must stand exactly so.
    for (const char* line : {"SupplementaryGroups=dialout", "KillSignal=SIGTERM", "NoNewPrivileges=yes",
                             "ProtectSystem=strict", "ProtectHome=yes", "PrivateTmp=yes", "DevicePolicy=closed",
                             "DeviceAllow=%f rw", "CapabilityBoundingSet="})
        EXPECT_TRUE(unit.contains('\n' + QLatin1String(line) + '\n')) << line;
}

// systemd's own check of an instance running this build, where it is installed.
TEST(PackageWatchUnit, PassesSystemdAnalyzeVerify)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString unit = readText(buildFile("qndt-watch@.service"));
    // The unit points at the installed path, which this build has not written. Swapping in the
    // built executable lets verify find a real program to check.
    unit.replace(QStringLiteral(QNDT_INSTALL_PREFIX "/bin/qndt-cli"), QStringLiteral(QNDT_CLI_EXE));
    // The file name carries an instance, because verify cannot check a template unit ending in
    // "@.service" on its own.
    const QString path = dir.filePath(QStringLiteral("qndt-watch@dev-ttyUSB0.service"));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(unit.toUtf8());
    copy.close();
    // Its Documentation= names qndt-cli(1): the page this build made.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("man/man1")));
    ASSERT_TRUE(QFile::copy(buildFile("man/qndt-cli.1"), dir.filePath(QStringLiteral("man/man1/qndt-cli.1"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // MANPATH points at the copied page so verify's Documentation= lookup finds the page this
    // build made.
    env.insert(QStringLiteral("MANPATH"), dir.filePath(QStringLiteral("man")));
    QStringList args {QStringLiteral("verify")};
    // Without man installed, the documentation lookup is turned off so it cannot fail the check.
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        args << QStringLiteral("--man=no");
    const Ran r = run(analyze, args << path, env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
}

} // namespace
