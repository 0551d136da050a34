// The network scan window held against an installation record while a panel
// is unplugged and plugged in again.
#include "frmQNDTNetworkScan.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "recordwindowtest.h"
#include "scanwindowtest.h"
#include "widgets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qndt;
using test::toolTipOf;

namespace {
struct NetworkScanRecord : test::ScanWindowTest<frmQNDTNetworkScan> {};
} // namespace

TEST_F(NetworkScanRecord, PanelUnpluggedWhileScanningIsMissingUntilItIsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three devices answer on the simulated bus. Only panel 05 is kept by reference, because the
    // test toggles its faults later.
    rig.inst.add<sim::SimPanel>(0x02);
    auto& board = rig.inst.add<sim::SimPanel>(0x05);
    rig.inst.add<sim::SimStation>(0xC8);
    // The window under test is built over the rig's module and the fixture's dialogs, and is given
    // a reporting callback that returns "sim" plus a tool name.
    w = std::make_unique<frmQNDTNetworkScan>(rig.mod, dialogs, nullptr,
                                             ScanReporting {[] { return QStringLiteral("sim"); },
                                                            QStringLiteral("Tool 1.0")});
    show();
    InstallationRecordView& r = *w->Record;

    // "Save Installation…" stands beside "Compare With…", beneath the cycle label.
    EXPECT_EQ(r.cmdSaveInstallation->y(), r.cmdCompareWith->y());
    EXPECT_GT(r.cmdSaveInstallation->y(), w->lblCycleCount->geometry().bottom());
    // The fixture's file dialog answers from this queue, so Save writes net.qndt.json without a
    // person choosing a path.
    files.answers << dir.filePath("net.qndt.json");
    r.cmdSaveInstallation->click();
    QByteArray text = test::readFile(dir.filePath("net.qndt.json"));
    EXPECT_TRUE(text.contains("\"bus\": \"network\""));
    // The saved record leaves panel 05's label empty. Writing "Main board" into the file makes
    // every later message carry that label, which shows the comparison reads the edited record
    // rather than the live scan.
    text.replace("{\"address\": \"05\", \"kind\": \"panel\", \"label\": \"\"}",
                 "{\"address\": \"05\", \"kind\": \"panel\", \"label\": \"Main board\"}");
    test::writeFile(dir.filePath("net.qndt.json"), text);
    // Compare takes its own file answer, so a second path is queued.
    files.answers << dir.filePath("net.qndt.json");
    r.cmdCompareWith->click();
    EXPECT_EQ(r.lblRecordDiff->text(), "Against net.qndt.json: no differences, every recorded device answers");
    EXPECT_TRUE(r.lstRecordDiff->isHidden());
    // Node widgets are indexed one below the address: panel 05 is index 4 and station C8 is index
    // 0xC7.
    EXPECT_EQ(toolTipOf(w->lblPanelNode[4]), "Recorded: Panel 05, Main board");
    EXPECT_EQ(toolTipOf(w->lblNCPXNode[0xC7]), "Recorded: Network-level station C8");

    w->cmdStop->click();
    tick();
    // Only panel 05 stops answering. The label, tooltip and communication-error colour must all
    // follow it on the next tick.
    board.faults.absent = true;
    tick();
    EXPECT_EQ(r.lblRecordDiff->text(), "Against net.qndt.json: 1 difference: Panel 05 missing (Main board)");
    EXPECT_EQ(toolTipOf(w->lblPanelNode[4]), "Panel 05 missing (Main board)");
    EXPECT_EQ(w->lblPanelComError[4]->backColor(), colours::Red);
    // Plugging it back in clears the difference on the very next tick, with no new comparison
    // asked for.
    board.faults.absent = false;
    tick();
    EXPECT_EQ(r.lblRecordDiff->text(), "Against net.qndt.json: no differences, every recorded device answers");

    // Unplugged again when the scan stops: the whole list shows it.
    board.faults.absent = true;
    tick();
    w->cmdStop->click();
    // The list stays hidden in the earlier checks and only shows here, after cmdStop, holding
    // exactly the one missing panel.
    ASSERT_EQ(r.lstRecordDiff->count(), 1);
    EXPECT_EQ(r.lstRecordDiff->item(0)->text(), "Panel 05 missing (Main board)");
    EXPECT_TRUE(r.lstRecordDiff->isVisible());
    // Each added control is checked for overlap within the window; the failure message names the
    // control that collides.
    const QList<QWidget*> ours {r.cmdSaveInstallation, r.cmdCompareWith, r.lblRecordDiff, r.lstRecordDiff};
    for (QWidget* addition : ours)
        EXPECT_EQ(test::overlapped(w.get(), addition, ours), QStringList()) << addition->objectName().toStdString();
}
