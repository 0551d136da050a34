#include "messageboxes.h"
#include "recordingdialogs.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qndt;

namespace {
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF at(2, 2);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(QNLabel, ADoubleClickIsOneClick)
{
    QNLabel label(QStringLiteral("01"));
    QSignalSpy clicks(&label, &QNLabel::clicked);
    // What the window system delivers for a double-click: press, release,
    // then the second press as a double-click event, and its release.
    send(&label, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    send(&label, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    // Two separate clicks are two; a right click is none.
    send(&label, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    send(&label, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(Centring, TheWholeFrameIsCentred)
{
    // A 400 x 300 client with a 4-pixel border and a 24-pixel title bar.
    const QRect screen(0, 0, 1280, 1024);
    EXPECT_EQ(centredTopLeft(screen, QSize(408, 328)), QPoint(436, 348));
    EXPECT_EQ(centredTopLeft(QRect(1280, 0, 1920, 1080), QSize(400, 300)), QPoint(1280 + 760, 390));
}

// A long message or reason reads on at most three lines of a wide box at
// 100 % scaling (more only when the text has more lines of its own).
TEST(MessageBoxes, LongTextsTakeAtMostThreeLines)
{
    const struct {
        QString text;
        QString details;
    } cases[] = {
        {QStringLiteral("Unable To Open Port"),
         QStringLiteral("/dev/ttyS0: Permission denied. Add your user to the dialout group (sudo usermod -aG "
                        "dialout $USER), then log out and back in, and choose the port again.")},
        {QStringLiteral("Characters That Form No Frame Were Heard On The Blue Channel (Pallix Devices).\r\nCheck "
                        "The Wiring, The Interface's Power And The Line Settings Of Other Devices On The Bus.\r\n"
                        "Unable To Enter Pallix Test/Configure."),
         QStringLiteral("Heard in one second: ") + QString("\\xF3\\x1C~\\xE0").repeated(10) +
             QStringLiteral("\u2026 (80 characters)")},
        {QStringLiteral("The Configuration Frame Was Sent, But No Pallix Device Answered At Address 00.\r\n"
                        "The Type Was Probably Not Taken."),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        int lines = 0;
        int detailLines = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            const auto count = [](const QLabel* l) {
                if (!l || l->text().isEmpty())
                    return 0;
                const QFontMetrics m = l->fontMetrics();
                return m.boundingRect(l->contentsRect().adjusted(0, 0, 0, 1 << 20), Qt::TextWordWrap,
                                      QString(l->text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                           .height() /
                       m.lineSpacing();
            };
            lines = count(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            detailLines = count(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
            box->accept();
        });
        QtMessageBoxes boxes;
        boxes.show(nullptr, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, QStringLiteral("Error"), c.text,
                   c.details);
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, 3);
        EXPECT_LE(detailLines, 3);
    }
}

// File dialogs open where the technician last chose a file in this run, at
// first in the documents folder; a cancelled dialog changes nothing.
TEST(FileDialogs, OpenInTheFolderLastUsedInThisRun)
{
    test::RecordingDialogs files;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    EXPECT_EQ(files.folder(), first);
    EXPECT_EQ(files.inFolder("a.csv"), QDir(first).filePath("a.csv"));
    files.answers << "/tmp/site-a/report.html";
    files.saveFileName(nullptr, "Save Report", files.inFolder("report.html"), "");
    EXPECT_EQ(files.suggested.back(), QDir(first).filePath("report.html"));
    EXPECT_EQ(files.folder(), "/tmp/site-a");
    files.saveFileName(nullptr, "Save Traffic", files.inFolder("traffic.csv"), "");  // cancelled
    EXPECT_EQ(files.suggested.back(), "/tmp/site-a/traffic.csv");
    files.answers << "/tmp/site-b/record.qndt.json";
    files.openFileName(nullptr, "Compare With", files.folder(), "");
    EXPECT_EQ(files.suggested.back(), "/tmp/site-a");
    EXPECT_EQ(files.folder(), "/tmp/site-b");
    // A new run (a new dialogs object) starts over.
    EXPECT_EQ(test::RecordingDialogs().folder(), first);
}
