// The "Traffic…" button of the scan windows: in free space, and a click on a
// device's label filters an open traffic window to its address.
#include "frmQNDTLocalScan.h"
#include "frmQNDTNetworkScan.h"
#include "scanwindowtest.h"
#include "trafficwindow.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qndt;

namespace {

// No control but a frame around it shares the button's place.
template <class W>
void expectInFreeSpace(W& w)
{
    QPushButton* button = w.template findChild<QPushButton*>("cmdTraffic");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Traffic\u2026");
    const QRect place = button->geometry();
    EXPECT_TRUE(w.rect().contains(place));
    for (QWidget* other : w.template findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == button || !other->isVisibleTo(&w) || other->isWindow())
            continue;
        if (qobject_cast<QGroupBox*>(other) && other->geometry().contains(place)) {
            for (QWidget* inside : other->findChildren<QWidget*>()) {
                if (inside->isVisibleTo(&w)) {
                    EXPECT_FALSE(QRect(inside->mapTo(&w, QPoint(0, 0)), inside->size()).intersects(place))
                        << inside->objectName().toStdString();
                }
            }
            continue;
        }
        EXPECT_FALSE(other->geometry().intersects(place)) << other->objectName().toStdString();
    }
}

struct LocalTraffic : test::ScanWindowTest<frmQNDTLocalScan> {};
struct NetworkTraffic : test::ScanWindowTest<frmQNDTNetworkScan> {};

} // namespace

TEST_F(LocalTraffic, ButtonInFreeSpaceAndLabelClickFilters)
{
    rig.inst.add<sim::SimStation>(1);
    rig.inst.add<sim::SimStation>(2);
    open();
    expectInFreeSpace(*w);
    // Without a traffic window, a label click is only the label's own.
    w->lblPXNode[1]->clicked();
    EXPECT_EQ(w->PXFound[1], 0);  // stopped: the click took address 02 out of the scan
    w->findChild<QPushButton*>("cmdTraffic")->click();
    TrafficWindow* traffic = OpenTrafficWindow(w.get());
    ASSERT_NE(traffic, nullptr);
    traffic->refresh();
    // Discovery, as it went out: 104 probes and the two confirmations.
    EXPECT_EQ(traffic->model()->rowCount(), int(rig.link.writeLog.size()));
    w->lblPXNode[1]->clicked();
    EXPECT_NE(w->PXFound[1], 0);  // its own handler still ran
    EXPECT_EQ(traffic->txtAddress->text(), "02");
    for (int row = 0; row < traffic->model()->rowCount(); ++row)
        EXPECT_EQ(exchangeAddress(traffic->model()->at(row)), 2);
    EXPECT_GT(traffic->model()->rowCount(), 0);
}

TEST_F(NetworkTraffic, ButtonInFreeSpace)
{
    open();
    expectInFreeSpace(*w);
}
