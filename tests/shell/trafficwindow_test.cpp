/*
 * Tests the window that lists the journal's exchanges. TrafficRig builds a tool dialog with
 * stations 01 (answering) and 02 (muted), adds the traffic button, clicks it, and keeps the window
 * OpenTrafficWindow finds, saving to an in-memory disk. Each test sends status requests through
 * rig.mod, calls refresh to take new journal entries into the list, and reads display text through
 * the model. Together they cover order and colour, the failure and address filters, pausing,
 * closing with the tool, CSV saving, and the row limit set by the journal's capacity.
 */
#include "controls.h"
#include "dialogs.h"
#include "memoryfiles.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "simrig.h"
#include "trafficwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

struct TrafficRig {
    test::SimRig rig;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    test::MemoryFiles disk;
    QDialog tool;
    TrafficWindow* w = nullptr;

    TrafficRig()
    {
        rig.inst.add<sim::SimStation>(0x01);
        // A muted station gives every exchange addressed to 02 the verdict "no reply".
        rig.inst.add<sim::SimStation>(0x02).faults.mute = true;
        tool.setWindowTitle("Tool");
        tool.show();
        QPushButton* button = AddTrafficButton(&tool, rig.mod, dialogs, Place {0, 0, 1335, 375});
        button->click();
        w = OpenTrafficWindow(&tool);
        // Saving writes to the in-memory disk, so save tests can read back what was written.
        if (w)
            w->disk = &disk;
    }
    QString cell(int row, ExchangeColumn c) const
    {
        // Reads display text, the same text the table shows.
        return w->model()->data(w->model()->index(row, int(c)), Qt::DisplayRole).toString();
    }
    QStringList column(ExchangeColumn c) const
    {
        QStringList out;
        for (int row = 0; row < w->model()->rowCount(); ++row)
            out << cell(row, c);
        return out;
    }
};

} // namespace

TEST(TrafficWindow, ListsNewestFirstWithFailuresInRed)
{
    TrafficRig t;
    ASSERT_NE(t.w, nullptr);
    EXPECT_TRUE(t.w->isVisible());
    EXPECT_FALSE(t.w->isModal());
    // One window per tool: the button brings it forward.
    t.tool.findChild<QPushButton*>("cmdTraffic")->click();
    EXPECT_EQ(t.tool.findChildren<TrafficWindow*>().size(), 1);
    EXPECT_EQ(t.tool.findChild<QPushButton*>("cmdTraffic")->text(), "Traffic\u2026");

    // Three exchanges: 01, 02, 01. Newest first gives numbers 3, 2, 1, and only exchange 2 fails.
    t.rig.mod.QNComPXSts(1, 255);
    t.rig.mod.QNComPXSts(2, 255);
    t.rig.mod.QNComPXSts(1, 0);
    EXPECT_EQ(t.w->model()->rowCount(), 0);  // taken in on the window's own timer
    t.w->refresh();
    EXPECT_EQ(t.column(ExchangeColumn::Number), QStringList({"3", "2", "1"}));
    EXPECT_EQ(t.column(ExchangeColumn::Address), QStringList({"01", "02", "01"}));
    EXPECT_EQ(t.column(ExchangeColumn::Verdict), QStringList({"good", "no reply", "good"}));
    EXPECT_EQ(t.cell(0, ExchangeColumn::Asked), "Station 01 status, pilots 00");
    const auto colour = [&](int row) {
        return t.w->model()->data(t.w->model()->index(row, 0), Qt::ForegroundRole);
    };
    // A good row has no foreground colour; a failed row gets red 192 with no green.
    EXPECT_FALSE(colour(0).isValid());
    EXPECT_EQ(colour(1).value<QColor>().red(), 192);
    EXPECT_EQ(colour(1).value<QColor>().green(), 0);
}

TEST(TrafficWindow, FiltersPauseAndClosingWithTheTool)
{
    TrafficRig t;
    for (int i = 0; i < 3; ++i) {
        t.rig.mod.QNComPXSts(1, 255);
        t.rig.mod.QNComPXSts(2, 255);
    }
    t.w->refresh();
    // Three rounds of two requests give 6 rows.
    ASSERT_EQ(t.w->model()->rowCount(), 6);
    t.w->chkFailures->setChecked(true);
    EXPECT_EQ(t.column(ExchangeColumn::Verdict), QStringList(3, "no reply"));
    t.w->chkFailures->setChecked(false);
    t.w->showAddress(1);
    EXPECT_EQ(t.w->txtAddress->text(), "01");
    EXPECT_EQ(t.column(ExchangeColumn::Address), QStringList(3, "01"));
    t.w->txtAddress->clear();
    EXPECT_EQ(t.w->model()->rowCount(), 6);

    // Paused, the list holds; the journal goes on, and the list catches up after.
    t.w->cmdPause->click();
    t.rig.mod.QNComPXSts(1, 255);
    t.w->refresh();
    EXPECT_EQ(t.w->model()->rowCount(), 6);
    // The journal reached 7 while the paused list held 6.
    EXPECT_EQ(t.rig.mod.journal.lastSeq(), 7u);
    t.w->cmdPause->click();
    // Resuming takes in the waiting exchange without another refresh.
    EXPECT_EQ(t.w->model()->rowCount(), 7);

    QPointer<TrafficWindow> w = t.w;
    t.tool.hide();
    // The window is deleted later when its tool hides, so posted deletions are flushed before
    // checking.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(OpenTrafficWindow(&t.tool), nullptr);
}

TEST(TrafficWindow, SavesTheListedExchangesWholeAskingBeforeReplacing)
{
    TrafficRig t;
    t.rig.mod.QNComPXSts(1, 255);
    t.rig.mod.QNComPXSts(2, 255);
    t.w->refresh();
    t.w->chkFailures->setChecked(true);

    t.files.answers = {"/data/exchanges.csv"};
    t.w->cmdSave->click();
    ASSERT_EQ(t.disk.files.count("/data/exchanges.csv"), 1u);
    const QStringList rows = QString::fromUtf8(t.disk.files["/data/exchanges.csv"]).split("\r\n", Qt::SkipEmptyParts);
    // With only failures listed, the file holds the header plus exchange 2.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], "exchange,time,bus,address,asked,request,reply,verdict,reply_ms");
    EXPECT_TRUE(rows[1].startsWith("2,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(",no reply,")) << rows[1].toStdString();
    EXPECT_TRUE(t.boxes.shown.empty());

    // Asked before replacing; No keeps the file as it was.
    t.w->chkFailures->setChecked(false);
    t.files.answers = {"/data/exchanges.csv"};
    t.boxes.answer = MessageBoxes::Answer::No;
    t.w->cmdSave->click();
    ASSERT_EQ(t.boxes.shown.size(), 1u);
    // 2 line breaks still mean header plus one row, so answering No left the file as it was.
    EXPECT_EQ(QString::fromUtf8(t.disk.files["/data/exchanges.csv"]).count("\r\n"), 2);
    t.boxes.answer = MessageBoxes::Answer::Yes;
    t.files.answers = {"/data/exchanges.csv"};
    t.w->cmdSave->click();
    // 3 line breaks: replaced with header plus both exchanges, now that the failure filter is off.
    EXPECT_EQ(QString::fromUtf8(t.disk.files["/data/exchanges.csv"]).count("\r\n"), 3);

    // A full disk: nothing written, and said so.
    t.disk.capacity = 10;
    t.files.answers = {"/data/other.csv"};
    t.w->cmdSave->click();
    EXPECT_EQ(t.disk.files.count("/data/other.csv"), 0u);
    EXPECT_EQ(t.boxes.shown.back().icon, MessageBoxes::Icon::Critical);
}

// A flood of exchanges while the window looks: it keeps what the journal keeps.
TEST(TrafficWindow, KeepsNoMoreThanTheJournal)
{
    TrafficRig t;
    // 50 more exchanges than the journal keeps; refreshing every 4000 also takes entries in
    // partway through the flood.
    const int total = int(Journal::Capacity) + 50;
    for (int i = 0; i < total; ++i) {
        t.rig.mod.QNComPXSts(1, 255);
        if (i % 4000 == 0)
            t.w->refresh();
    }
    t.w->refresh();
    EXPECT_EQ(t.w->model()->rowCount(), int(Journal::Capacity));
    EXPECT_EQ(t.cell(0, ExchangeColumn::Number), QString::number(total));
    // The oldest row kept is total - Capacity + 1; were Capacity 100, 150 exchanges would keep
    // numbers 51 to 150.
    EXPECT_EQ(t.cell(int(Journal::Capacity) - 1, ExchangeColumn::Number), QString::number(total - int(Journal::Capacity) + 1));
}
