/*
 * Tests the system FileSystem against a temporary folder. writeFilesWhole replaces a set of
 * regular files together, or changes none of them and reports the path that could not be written
 * along with the reason. appendWhole adds a row whole or not at all. On Linux, test::FileSizeLimit
 * caps file size so that a write fails part way, which shows that the system's own reason is
 * reported and that earlier content survives.
 */
#include "files.h"
#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// Gives "<missing>" when the file cannot be opened, so a missing file fails a comparison visibly
// instead of reading as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}


} // namespace

TEST(SystemFiles, ReplacesRegularFilesWholeAndRefusesTheRest)
{
    QTemporaryDir dir;
    const QString page = dir.filePath("site.html");
    const QString table = dir.filePath("site.csv");
    FileSystem& fs = systemFiles();
    EXPECT_EQ(fs.kind(page), FileSystem::Kind::Missing);
    EXPECT_TRUE(writeFilesWhole(fs, {{page, "page"}, {table, "table"}}).ok());
    EXPECT_EQ(fs.kind(page), FileSystem::Kind::Regular);
    // A folder is neither Missing nor Regular, so kind reports Other.
    EXPECT_EQ(fs.kind(dir.path()), FileSystem::Kind::Other);
    EXPECT_EQ(readAll(table), "table");

    // A folder, a device, a folder not there: nothing written, and why.
    QStringList refused {dir.path()};
    if (QFileInfo::exists("/dev/null"))
        refused << "/dev/null";
    for (const QString& bad : refused) {
        // The good page is listed before the refused path, and it must still read "page"
        // afterwards.
        const FileResult r = writeFilesWhole(fs, {{page, "new page"}, {bad, "x"}});
        EXPECT_EQ(r.path, bad);
        EXPECT_EQ(r.reason, notRegularReason());
    }
    // A path under a folder that does not exist is not refused as non-regular; its message carries
    // the native-separator path and the system's reason.
    const FileResult missing = writeFilesWhole(fs, {{page, "new page"}, {dir.filePath("none/site.csv"), "x"}});
    EXPECT_EQ(missing.message(), QDir::toNativeSeparators(dir.filePath("none/site.csv")) +
                                     " could not be written: No such file or directory");
    EXPECT_EQ(readAll(page), "page");
    EXPECT_FALSE(QFileInfo("/dev/null").isFile());

#ifdef Q_OS_LINUX
    // Out of room part way: the system's reason, not "Unknown error", and
    // both files as they were.
    {
        // The limit of 100000 is below the table's 200000 bytes, so the second file fails part way
        // after the page is already prepared.
        const test::FileSizeLimit limit(100000);
        const FileResult r = writeFilesWhole(fs, {{page, "new page"}, {table, QByteArray(200000, 'x')}});
        EXPECT_EQ(r.message(), QDir::toNativeSeparators(table) + " could not be written: File too large");
    }
    EXPECT_EQ(readAll(page), "page");
    EXPECT_EQ(readAll(table), "table");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no copy left behind
#endif
}

TEST(SystemFiles, AppendsWholeRowsOnly)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("night.csv");
    auto [file, why] = systemFiles().append(log);
    ASSERT_TRUE(file) << why.reason.toStdString();
    EXPECT_TRUE(appendWhole(*file, "row 1\r\n").ok());
    // Seven bytes: the five characters of "row 1" plus CR and LF.
    EXPECT_EQ(file->size(), 7);
#ifdef Q_OS_LINUX
    {
        // With 7 bytes already in the file and a limit of 10, only 3 of row 2's 7 bytes fit.
        const test::FileSizeLimit limit(10);
        const FileResult r = appendWhole(*file, "row 2\r\n");
        EXPECT_EQ(r.reason, "File too large");
    }
    // The three characters that fitted were taken back out.
    EXPECT_EQ(readAll(log), "row 1\r\n");
    // The file stays usable after the failure, and row 3 lands straight after row 1.
    EXPECT_TRUE(appendWhole(*file, "row 3\r\n").ok());
    EXPECT_EQ(readAll(log), "row 1\r\nrow 3\r\n");
#endif
    // A failed open gives no file, with the system's reason in why.
    const auto nowhere = systemFiles().append(dir.filePath("none/night.csv"));
    EXPECT_FALSE(nowhere.file);
    EXPECT_EQ(nowhere.why.reason, "No such file or directory");
}
