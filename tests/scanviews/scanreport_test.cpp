/*
 * Tests SaveScanReport against an in-memory disk, a recorded file dialog and recorded message
 * boxes. Each case seeds existing files, device nodes, folders that refuse writes and optionally a
 * capacity, types one name and gives one Yes/No answer. The test then checks that the dialog asked
 * once, that every message box came in order with its title and buttons, and what each path holds
 * afterwards. kinds reduces file contents to "page", "table" or the old text, so the expected
 * results stay short.
 */
#include "dialogs.h"
#include "memoryfiles.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "scanreport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qndt;

namespace {

// Expected messages are built with the platform's separators, so the same cases match on Windows
// as well as elsewhere.
QString native(const char* path) { return QDir::toNativeSeparators(QString::fromLatin1(path)); }

// What a file holds after saving: as it was, or which part of a new report.
std::map<QString, QString> kinds(const std::map<QString, QByteArray>& files)
{
    std::map<QString, QString> out;
    // Contents that match neither prefix are kept as they are, so an untouched file still compares
    // equal to its seeded text, such as "old 2".
    for (const auto& [path, bytes] : files)
        out[path] = bytes.startsWith("<!DOCTYPE html>") ? "page" : bytes.startsWith("bus,device,") ? "table" : bytes;
    return out;
}

} // namespace

// Save Report… from the name typed to the files left: what was asked, what
// was written, what stayed as it was.
TEST(SaveScanReport, AsksOnceAndWritesBothFilesWholeOrNeither)
{
    struct Case {
        const char* name;
        const char* typed;
        std::map<QString, QByteArray> before;
        std::set<QString> devices;
        // Maps a folder to the error text that writes inside it fail with.
        std::map<QString, QString> refusingFolders;
        qint64 room;  // beside the files there and a new page; -1: enough
        MessageBoxes::Answer answer;
        QStringList asked;  // the questions, then any other message, in order
        // Only paths listed here may exist afterwards; in "a folder not ours" the empty map means
        // no file was created at all.
        std::map<QString, QString> after;
    };
    // Both messages are matched by prefix, so the real text may go on after them.
    const QString saved = "Report saved as " + native("/r/site.html") + "\r\nand its table as " + native("/r/site.csv") + ".";
    const QString noRoom = native("/r/site.csv") + " could not be written: No space left on device\r\nNothing was replaced.";
    const auto Yes = MessageBoxes::Answer::Yes;
    const auto No = MessageBoxes::Answer::No;
    const Case cases[] = {
        {"nothing there", "/r/site.html", {}, {}, {}, -1, Yes, {saved}, {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"the page there", "/r/site.html", {{"/r/site.html", "old"}}, {}, {}, -1, Yes,
         {native("/r/site.html") + " already exists.\r\nReplace it?", saved},
         {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"the table there", "/r/site.html", {{"/r/site.csv", "old"}}, {}, {}, -1, Yes,
         {native("/r/site.csv") + " already exists.\r\nReplace it?", saved},
         {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"both there, replaced", "/r/site.html", {{"/r/site.html", "old"}, {"/r/site.csv", "old"}}, {}, {}, -1, Yes,
         {"These files already exist:\r\n" + native("/r/site.html") + "\r\n" + native("/r/site.csv") + "\r\nReplace them?",
          saved},
         {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"both there, kept", "/r/site.html", {{"/r/site.html", "old"}, {"/r/site.csv", "old 2"}}, {}, {}, -1, No,
         {"These files already exist:\r\n" + native("/r/site.html") + "\r\n" + native("/r/site.csv") + "\r\nReplace them?"},
         {{"/r/site.html", "old"}, {"/r/site.csv", "old 2"}}},
        {"typed as csv", "/r/site.csv", {{"/r/site.csv", "old"}}, {}, {}, -1, Yes,
         {native("/r/site.csv") + " already exists.\r\nReplace it?", saved},
         {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"typed without extension", "/r/site", {}, {}, {}, -1, Yes, {saved},
         {{"/r/site.html", "page"}, {"/r/site.csv", "table"}}},
        {"a device node", "/r/site.html", {{"/r/site.html", "old"}}, {"/r/site.csv"}, {}, -1, Yes,
         {native("/r/site.csv") + " could not be written: it is not a regular file"}, {{"/r/site.html", "old"}}},
        {"a full disk", "/r/site.html", {{"/r/site.html", "old"}}, {}, {}, 100, Yes,
         {native("/r/site.html") + " already exists.\r\nReplace it?", noRoom}, {{"/r/site.html", "old"}}},
        {"a read-only folder", "/r/site.html", {{"/r/site.html", "old"}}, {}, {{"/r", "Read-only file system"}}, -1, Yes,
         {native("/r/site.html") + " already exists.\r\nReplace it?",
          native("/r/site.html") + " could not be written: Read-only file system"},
         {{"/r/site.html", "old"}}},
        {"a folder not ours", "/r/site", {}, {}, {{"/r", "Permission denied"}}, -1, Yes,
         {native("/r/site.html") + " could not be written: Permission denied"}, {}},
    };
    DeviceHealth health;
    health.record({DeviceKind::Station, 1}, true, 3000);
    const ScanSet devices {{DeviceKind::Station, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh disk for each case keeps one case's files from leaking into the next.
        test::MemoryFiles disk;
        disk.files = c.before;
        disk.devices = c.devices;
        disk.refusingFolders = c.refusingFolders;
        if (c.room >= 0) {
            // Built from the same title, devices, health and number as the call below, so its size
            // matches the page that will be written.
            const ReportInfo info {QStringLiteral("Local scan"), {}, {}, QDateTime::currentDateTime(), 5};
            // Capacity is the space already used, plus the new page, plus room. With room 100 the
            // page fits but the table does not, so the full-disk case expects the csv failure and
            // the old page left in place.
            disk.capacity = disk.used() + HealthReportHtml(info, devices, health).toUtf8().size() + c.room;
        }
        test::RecordingBoxes boxes;
        boxes.answer = c.answer;
        test::RecordingDialogs files;
        files.answers << QString::fromLatin1(c.typed);
        Dialogs dialogs {boxes, files};
        SaveScanReport(nullptr, dialogs, ScanReporting {{}, {}, &disk}, QStringLiteral("Local scan"), 5, devices,
                       health);
        EXPECT_EQ(files.captions, QStringList {"Save Report"});
        // This is an ASSERT so that indexing c.asked below stays in range.
        ASSERT_EQ(boxes.shown.size(), std::size_t(c.asked.size()));
        for (std::size_t i = 0; i < boxes.shown.size(); ++i) {
            const auto& shown = boxes.shown[i];
            EXPECT_EQ(shown.title, "Save Report");
            // Matched by prefix because a message may add text after the part the case fixes.
            EXPECT_TRUE(shown.text.startsWith(c.asked[qsizetype(i)])) << shown.text.toStdString();
            // Any message ending in '?' is a question and must offer Yes/No; every other message
            // gets a single Ok.
            const bool question = shown.text.endsWith('?');
            EXPECT_EQ(shown.buttons, question ? MessageBoxes::Buttons::YesNo : MessageBoxes::Buttons::Ok);
        }
        EXPECT_EQ(kinds(disk.files), c.after);
        // No case, failing or not, may leave more on the disk than its capacity.
        EXPECT_LE(disk.used(), disk.capacity);
    }
}
