#include "captionchecks.h"
#include "demo.h"
#include "frmQNDTPXG3TestCnf.h"
#include "inputchecks.h"
#include "stationfixture.h"
#include "stationtypes.h"
#include "widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QPushButton>

using namespace qndt;

namespace {

const QColor PilotLit {128, 128, 255};
const QColor PilotDark {0, 0, 64};
const QColor LampLit {255, 255, 255};
const QColor LampDark {64, 64, 64};
const QColor InputInactive {96, 96, 96};

struct G3Test : test::StationFixture<frmQNDTPXG3TestCnf> {
    sim::SimStation& addG3(int node, int type)
    {
        auto& s = rig.inst.add<sim::SimStation>(node);
        s.g3Type = std::uint8_t(type);
        s.g3Revision = 0x21;
        return s;
    }
    int typeIndex(const char* entry) const { return int(w->cboPXTypeSelect->findText(entry)); }
    // A KVR-4 Zone station at 05 on view, "3 Button Dim" chosen to configure.
    sim::SimStation& openToConfigure()
    {
        auto& st = addG3(0x05, 0x12);
        open();
        choose(w->cboPXAdd, 5);
        choose(w->cboPXTypeSelect, typeIndex("3 Button Dim"));
        return st;
    }
    // The face as "button:left,top,width,height" of the buttons shown, and
    // the pilots shown.
    QString face() const
    {
        QStringList parts;
        for (int i = 0; i < 8; ++i) {
            const QNShape* b = w->shpPXButton[std::size_t(i)];
            if (!b->isHidden())
                parts << QStringLiteral("%1:%2,%3,%4,%5").arg(i).arg(b->x()).arg(b->y()).arg(b->width()).arg(b->height());
        }
        return parts.join(' ');
    }
    QString pilots() const
    {
        QString s;
        for (const QNShape* p : w->shpPXPilot)
            s += p->isHidden() ? '-' : 'P';
        return s;
    }
    QString inputs(const std::vector<QNLabel*>& labels) const
    {
        QString s;
        for (const QNLabel* l : labels)
            s += l->backColor() == colours::White ? '1' : l->backColor() == InputInactive ? '0' : '?';
        return s;
    }
};

} // namespace

TEST_F(G3Test, WindowAsLoaded)
{
    w = std::make_unique<frmQNDTPXG3TestCnf>(rig.mod, dialogs);
    EXPECT_EQ(w->windowTitle(), "Pallix G3 Test / Configure");
    EXPECT_EQ(w->size(), QSize(305, 401));
    EXPECT_EQ(w->Timer1->interval(), 50);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->lblNotes->text(), "Pallix Address");
    EXPECT_EQ(w->lblNotes->geometry(), QRect(8, 8, 129, 22));
    EXPECT_EQ(w->cboPXAdd->geometry(), QRect(144, 8, 73, 21));
    ASSERT_EQ(w->cboPXAdd->count(), 255);
    EXPECT_EQ(w->cboPXAdd->currentText(), "Node: 00");
    EXPECT_EQ(w->cboPXAdd->itemText(254), "Node: FE");
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(w->cmdFind->geometry(), QRect(224, 8, 73, 21));
    EXPECT_EQ(w->Shape1->geometry(), QRect(8, 40, 169, 257));
    EXPECT_EQ(w->cboPXTypeSelect->count(), 25);
    EXPECT_EQ(w->cboPXTypeSelect->currentText(), "1 Button Dim");
    EXPECT_EQ(w->cboPXTypeSelect->itemText(24), "Test Mode");
    EXPECT_EQ(w->cboPXTypeSelect->geometry(), QRect(8, 368, 177, 24));
    EXPECT_EQ(w->cmdPXPrg->geometry(), QRect(200, 368, 97, 25));
    EXPECT_EQ(w->chkEchoPilots->geometry(), QRect(16, 312, 225, 17));
    EXPECT_EQ(w->lblStatus->geometry(), QRect(8, 336, 289, 22));
    EXPECT_EQ(w->lblDev2Add->geometry(), QRect(216, 56, 33, 17));
    EXPECT_EQ(w->lblDev3Add->text(), "00");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w->lblDev2[std::size_t(i)]->geometry(), QRect(224, 80 + 24 * i, 17, 17));
        EXPECT_EQ(w->lblDev3[std::size_t(i)]->geometry(), QRect(272, 80 + 24 * i, 17, 17));
        EXPECT_EQ(w->lblDev3[std::size_t(i)]->text(), QString::number(i + 1));
    }
    EXPECT_EQ(w->findChild<QNLabel*>("lblDev3(7)"), w->lblDev3[7]);
    EXPECT_EQ(w->findChild<QNShape*>("shpPXPilot(7)"), w->shpPXPilot[7]);
    // Type 6 at load: face F.
    EXPECT_EQ(face(), "0:48,56,113,31 1:48,88,113,31 2:48,120,113,31 3:48,152,113,31 4:48,184,113,31 "
                      "5:48,216,113,31 6:48,248,56,31 7:104,248,56,31");
    EXPECT_EQ(pilots(), "PPPPPP-P");
    EXPECT_EQ(w->shpPXPilot[0]->geometry(), QRect(24, 64, 17, 17));
    EXPECT_EQ(w->shpPXPilot[0]->fillColor(), QColor(0, 0, 128));
    EXPECT_EQ(w->shpPXPilot[7]->geometry(), QRect(24, 48, 17, 9));
    EXPECT_EQ(w->shpPXPilot[7]->fillColor(), LampDark);
    EXPECT_EQ(w->shpPXButton[0]->kind(), QNShape::Kind::Rectangle);
    EXPECT_EQ(w->shpPXPilot[0]->kind(), QNShape::Kind::RoundedRectangle);
}

TEST_F(G3Test, NeighbourColumnsFollowTheTypeAndWrapPastFE)
{
    auto& st = addG3(0xFE, 0x13);  // KVR-5 Zone: + 1 and + 2
    st.answersFurtherAddresses = true;
    st.furtherInputs = {0x81, 0x02};
    open();
    choose(w->cboPXAdd, 0xFE);
    const std::size_t m = mark();
    tick();
    EXPECT_EQ(w->lblStatus->text(), " KVR-5 Zone Rev: 1");
    EXPECT_EQ(w->lblStatus->backColor(), colours::Green);
    EXPECT_EQ(w->lblDev2Add->text(), "FF");
    EXPECT_EQ(w->lblDev3Add->text(), "00");
    EXPECT_FALSE(w->lblDev2Add->isHidden());
    EXPECT_FALSE(w->lblDev3[7]->isHidden());
    // Status, type, then the neighbours with every pilot off; the second is node 00.
    EXPECT_EQ(since(m), (std::vector<QByteArray> {DeviceRequest('2', 0xFE, '7', "00"), DeviceRequest('2', 0xFE, '8'),
                                                  DeviceRequest('2', 0xFF, '7', "00"),
                                                  DeviceRequest('2', 0x00, '7', "00")}));
    EXPECT_EQ(inputs(w->lblDev2), "10000001");
    EXPECT_EQ(inputs(w->lblDev3), "01000000");

    // KVR-2 Zone occupies one further address only.
    st.g3Type = 0x10;
    tick();
    EXPECT_FALSE(w->lblDev2Add->isHidden());
    EXPECT_FALSE(w->lblDev2[0]->isHidden());
    EXPECT_TRUE(w->lblDev3Add->isHidden());
    EXPECT_TRUE(w->lblDev3[0]->isHidden());

    // A neighbour that stops answering keeps its colours.
    st.answersFurtherAddresses = false;
    tick();
    EXPECT_EQ(inputs(w->lblDev2), "10000001");

    // Without a status reply the columns go.
    st.faults.absent = true;
    tick();
    EXPECT_EQ(w->lblStatus->text(), "No Response");
    EXPECT_EQ(w->lblStatus->backColor(), colours::LightRed);
    EXPECT_TRUE(w->lblDev2Add->isHidden());
    EXPECT_TRUE(w->lblDev2[0]->isHidden());
}

TEST_F(G3Test, StatusWithoutTypeShowsNoResponse1AndHidesTheColumns)
{
    auto& st = addG3(0x05, 0x12);
    open();
    choose(w->cboPXAdd, 5);
    tick();
    ASSERT_FALSE(w->lblDev2Add->isHidden());
    const QString faceE = face();
    st.g3Type.reset();
    st.data2 = 0x01;
    tick();
    EXPECT_EQ(w->lblStatus->text(), "No Response1");
    EXPECT_EQ(w->lblStatus->backColor(), colours::LightRed);
    EXPECT_TRUE(w->lblDev2Add->isHidden());
    EXPECT_EQ(face(), faceE);
    EXPECT_EQ(w->shpPXButton[0]->fillColor(), QColor(255, 255, 0));
}

TEST_F(G3Test, WithEchoOnlyTheStatusLampTakesClicks)
{
    auto& st = addG3(0x00, 0x0C);  // 6/7 Button: seven pilots
    open();
    tick();
    // Without the echo a click on a pilot toggles it.
    clickAt(32, 64 + 32 * 3 + 8);
    EXPECT_EQ(w->PilotOn[3], -1);
    EXPECT_EQ(w->shpPXPilot[3]->fillColor(), PilotLit);
    clickAt(32, 64 + 32 * 3 + 8);
    EXPECT_EQ(w->PilotOn[3], 0);

    w->chkEchoPilots->setChecked(true);
    clickAt(32, 64 + 32 * 3 + 8);
    EXPECT_EQ(w->PilotOn[3], 0);
    EXPECT_EQ(w->shpPXPilot[3]->fillColor(), PilotDark);
    clickAt(24, 48);  // the lamp's corner
    EXPECT_EQ(w->PilotOn[7], -1);
    EXPECT_EQ(w->shpPXPilot[7]->fillColor(), LampLit);
    // Input 8 does not drive the lamp outside test mode; the lamp goes out with the pattern.
    st.data2 = 0x88;
    tick();
    EXPECT_EQ(w->PilotOn[3], -1);
    EXPECT_EQ(w->PilotOn[7], -1);
    tick();
    EXPECT_EQ(st.pilots, 0x88);
    clickAt(41, 57);  // the opposite corner
    EXPECT_EQ(w->shpPXPilot[7]->fillColor(), LampDark);
    tick();
    EXPECT_EQ(st.pilots, 0x08);
}

TEST_F(G3Test, TestModeShowsEveryPilotAndEchoesInput8)
{
    auto& st = addG3(0x00, 0x07);
    open();
    w->chkEchoPilots->setChecked(true);
    tick();
    EXPECT_EQ(w->lblStatus->text(), " Test Mode Rev: 1");
    EXPECT_EQ(pilots(), "PPPPPPPP");
    EXPECT_EQ(w->shpPXPilot[6]->y(), 256);
    EXPECT_EQ(w->shpPXPilot[7]->geometry(), QRect(24, 48, 17, 9));
    st.data2 = 0xC0;
    tick();
    EXPECT_EQ(w->PilotOn[6], -1);
    EXPECT_EQ(w->PilotOn[7], -1);
    EXPECT_EQ(w->shpPXPilot[7]->fillColor(), PilotLit);
    EXPECT_EQ(w->shpPXPilot[6]->fillColor(), PilotLit);
    tick();
    EXPECT_EQ(st.pilots, 0xC0);
}

TEST_F(G3Test, TypeChangeRedrawsTheFace)
{
    auto& st = addG3(0x00, 0x01);
    open();
    const struct {
        int type;
        const char* face;
        const char* pilots;
    } cases[] = {
        {0x01, "0:48,56,113,191 1:48,248,56,31 2:104,248,56,31", "P------P"},
        {0x0A, "0:48,56,113,31 1:48,88,113,31 2:48,120,113,31 3:48,152,113,31 4:48,184,113,95", "PPPPP--P"},
        {0x18, "0:48,56,113,95 1:48,152,113,95 2:48,248,56,31 3:104,248,56,31", "PP-----P"},
        {0x09, "0:48,56,113,63 1:48,120,113,63 2:48,184,113,63 3:48,248,113,31", "PPPP---P"},
        {0x0E, "", "-------P"},
    };
    for (const auto& c : cases) {
        st.g3Type = std::uint8_t(c.type);
        tick();
        EXPECT_EQ(w->CurType, c.type);
        EXPECT_EQ(w->ShownType, c.type);
        EXPECT_EQ(face(), c.face) << c.type;
        EXPECT_EQ(pilots(), c.pilots) << c.type;
        for (int i = 0; i < 7; ++i) {
            if (!w->shpPXPilot[std::size_t(i)]->isHidden()) {
                EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->y(), w->shpPXButton[std::size_t(i)]->y() + 8) << c.type;
            }
        }
    }
    EXPECT_EQ(w->lblStatus->text(), " Invalid Type. Configure Device.");
    EXPECT_EQ(w->lblStatus->backColor(), colours::Green);
}

TEST_F(G3Test, FindSelectsTheFirstStationThatAnswers)
{
    addG3(0x09, 0x01);
    auto& first = addG3(0x04, 0x01);
    QStringList captions;
    first.animate = [&](sim::SimDevice&, std::int64_t) { captions << w->cmdFind->text(); };
    open();
    const std::size_t m = mark();
    w->cmdFind->click();
    EXPECT_EQ(w->cboPXAdd->currentText(), "Node: 04");
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(captions, (QStringList {"Node:00", "Node:01", "Node:02", "Node:03", "Node:04"}));
    EXPECT_EQ(since(m).size(), 5u);
    EXPECT_EQ(since(m).back(), DeviceRequest('2', 0x04, '7', "00"));
    EXPECT_TRUE(boxes.shown.empty());
    // The poll goes to the found station from the next tick.
    tick();
    EXPECT_EQ(since(m)[5], DeviceRequest('2', 0x04, '7', "00"));
}

TEST_F(G3Test, FindWithoutStationsSaysSo)
{
    open();
    choose(w->cboPXAdd, 0x20);
    const std::size_t m = mark();
    const std::int64_t start = rig.nowMs();
    w->cmdFind->click();
    EXPECT_EQ(since(m).size(), 255u);
    EXPECT_EQ(since(m).back(), DeviceRequest('2', 0xFE, '7', "00"));
    EXPECT_EQ(rig.nowMs() - start, 255 * DeviceReplyWindowMs);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::None);
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::Ok);
    EXPECT_EQ(boxes.shown[0].title, "Find PX");
    EXPECT_EQ(boxes.shown[0].text, "No PX Devices Found");
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(w->cboPXAdd->currentIndex(), 0x20);
}

// Find PX holds the window: the wait cursor shows over it, clicks made
// meanwhile are dropped, and a close request ends the search at its next
// address and closes the window without a word.
TEST_F(G3Test, ACloseDuringFindEndsItAtTheNextAddress)
{
    auto& garbled = addG3(0x03, 0x01);
    garbled.faults.badChecksum = true;  // heard, but no answer: the search goes on
    Qt::CursorShape during = Qt::ArrowCursor;
    garbled.animate = [&](sim::SimDevice&, std::int64_t) {
        if (rig.link.writeLog.back().second != DeviceRequest('2', 0x03, '7', "00"))
            return;
        during = w->cursor().shape();
        for (QWidget* target : {static_cast<QWidget*>(w->cmdFind), static_cast<QWidget*>(w->cmdPXPrg)})
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(target, new QMouseEvent(type, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                                                                    Qt::LeftButton,
                                                                    type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                     : Qt::NoButton,
                                                                    Qt::NoModifier));
        QCoreApplication::postEvent(w.get(), new QCloseEvent);
    };
    open();
    const std::size_t m = mark();
    w->cmdFind->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(since(m).size(), 4u);  // 00 to 03
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(G3Test, ConfigurationWithFrameAAnswered)
{
    auto& st = openToConfigure();
    bool timerDuringBox = true;
    boxes.onShow = [&] { timerDuringBox = w->Timer1->isActive(); };
    const std::size_t m = mark();
    const std::int64_t start = rig.nowMs();
    w->cmdPXPrg->click();
    EXPECT_EQ(since(m), (std::vector<QByteArray> {"[205AFA8C]", "[205B0356]"}));
    EXPECT_EQ(writtenAtMs(m) - start, 500);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, "Configure Pallix");
    EXPECT_EQ(boxes.shown[0].text, "This Will Re-Configure The Pallix Device.\r\nContinue");
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.shown[1].title, "Configure G3");
    EXPECT_EQ(boxes.shown[1].text, "Configuration Complete.");
    EXPECT_FALSE(timerDuringBox);
    EXPECT_EQ(rig.nowMs() - writtenAtMs(m + 1), 1000 + 500);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(*st.g3Type, 0x03);
    tick();
    EXPECT_EQ(w->lblStatus->text(), " 3 Button Dim Rev: 1");
    EXPECT_EQ(w->CurType, 3);
    EXPECT_TRUE(w->lblDev2Add->isHidden());
}

TEST_F(G3Test, ConfigurationWithFrameAUnansweredWarnsAndSendsNoType)
{
    auto& st = openToConfigure();
    st.faults.mute = true;
    const std::size_t m = mark();
    const std::int64_t start = rig.nowMs();
    w->cmdPXPrg->click();
    EXPECT_EQ(since(m), std::vector<QByteArray> {"[205AFA8C]"});
    EXPECT_EQ(rig.nowMs() - start, 500 + 500 + 500);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[1].title, "Configure G3");
    EXPECT_EQ(boxes.shown[1].text, "The Pallix Device At Node: 05 Did Not Answer.\r\nThe Type Was Not Sent.");
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(*st.g3Type, 0x12);
}

TEST(G3TestDemonstration, StationsOfSeveralTypesTakeANewType)
{
    test::SimRig rig;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    sim::buildDemonstration(rig.inst);
    frmQNDTPXG3TestCnf w(rig.mod, dialogs);
    const std::pair<int, const char*> stations[] = {
        {0x20, " KVR-4 Zone Rev: 1"}, {0xA0, " 6/7 Button Rev: 4"}, {0xA4, " KVR-5 Zone Rev: 3"},
        {0xA8, " 3 Button Dim Rev: 2"}};
    for (const auto& [node, caption] : stations) {
        w.cboPXAdd->setCurrentIndex(node);
        w.Timer1_Timer();
        EXPECT_EQ(w.lblStatus->text(), caption) << node;
    }
    // A4's zones answer at A5 and A6, their inputs moving.
    w.cboPXAdd->setCurrentIndex(0xA4);
    w.Timer1_Timer();
    ASSERT_FALSE(w.lblDev3Add->isHidden());
    const QColor before = w.lblDev3[0]->backColor();
    rig.clock.advanceMs(1000);
    w.Timer1_Timer();
    EXPECT_NE(w.lblDev3[0]->backColor(), before);

    // Configured as a 2 Button station it leaves its zone addresses.
    w.cboPXTypeSelect->setCurrentIndex(w.cboPXTypeSelect->findText("2 Button"));
    w.cmdPXPrg->click();
    ASSERT_EQ(boxes.shown.back().text, "Configuration Complete.");
    w.Timer1_Timer();
    EXPECT_EQ(w.lblStatus->text(), " 2 Button Rev: 3");
    EXPECT_TRUE(w.lblDev2Add->isHidden());
    EXPECT_FALSE(rig.mod.QNComPXSts(0xA5, 0));
}

// No Part gives Return or Escape a meaning: Return on the address list or on
// a button neither searches (which would replace the chosen address) nor
// opens the configuration prompt, and Escape does not close the window. A
// focused button takes Space.
TEST_F(G3Test, ReturnAndEscapeMeanNothing)
{
    addG3(0x04, 0x01);
    open();
    choose(w->cboPXAdd, 0x20);
    boxes.answer = MessageBoxes::Answer::No;
    const std::size_t m = mark();
    test::expectKeysWithoutMeaning(w.get());
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(w->cboPXAdd->currentIndex(), 0x20);
    EXPECT_TRUE(boxes.shown.empty());
    test::expectSpaceClicks(w->cmdFind);
    EXPECT_EQ(w->cboPXAdd->currentIndex(), 0x04);
}

// A double-click is one click: on a pilot or the status lamp it switches it
// once, on the echo box it ticks it, Find PX searches once and Configure
// asks once.
TEST_F(G3Test, ADoubleClickActsOnce)
{
    addG3(0x04, 0x01);
    open();
    boxes.answer = MessageBoxes::Answer::No;
    const QNShape* pilot = w->shpPXPilot[0];
    const QNShape* lamp = w->shpPXPilot[7];
    test::doubleClick(w.get(), pilot->geometry().center());
    test::doubleClick(w.get(), lamp->geometry().center());
    EXPECT_TRUE(w->PilotOn[0]);
    EXPECT_TRUE(w->PilotOn[7]);
    EXPECT_EQ(w->shpPXPilot[7]->fillColor(), LampLit);
    const std::size_t m = mark();
    test::expectOneClickPerDoubleClick(test::clickables(w.get()));
    EXPECT_EQ(since(m).size(), 5u);  // one search, 00 to 04
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(w->chkEchoPilots->isChecked());
}

// With the port lost, Find PX and Configure send nothing, wait for nothing
// and say that the port was lost: no search of 255 reply windows ending in
// "No PX Devices Found", no prompt, no blame on the station.
TEST_F(G3Test, CommandsOnALostPortSendNothingAndSaySo)
{
    auto& st = openToConfigure();
    losePort();
    const struct {
        const char* name;
        QPushButton* button;
    } commands[] = {{"Find PX", w->cmdFind}, {"Configure Device", w->cmdPXPrg}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        const std::size_t m = mark();
        const std::int64_t start = rig.nowMs();
        c.button->click();
        EXPECT_TRUE(since(m).empty());
        EXPECT_EQ(rig.nowMs(), start);
        expectToldPortLost();
        EXPECT_FALSE(w->Timer1->isActive());
    }
    EXPECT_EQ(w->cboPXAdd->currentIndex(), 5);
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(*st.g3Type, 0x12);
}

// Lost during a search or a configuration: the command ends there and
// claims nothing, neither "No PX Devices Found" nor a silent station (the
// main window tells of the lost port).
TEST_F(G3Test, ACommandThatLosesThePortEndsThere)
{
    auto& st = openToConfigure();
    choose(w->cboPXAdd, 0x20);
    rig.link.unplugAt(rig.clock.nowUs() + 3 * DeviceReplyWindowMs * 1000 + 1000);
    std::size_t m = mark();
    std::int64_t start = rig.nowMs();
    w->cmdFind->click();
    EXPECT_EQ(since(m).size(), 4u);  // 00 to 03, the last finding the loss
    EXPECT_LT(rig.nowMs() - start, 5 * DeviceReplyWindowMs);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(w->cmdFind->text(), "Find PX");
    EXPECT_EQ(w->cboPXAdd->currentIndex(), 0x20);

    // Plugged in again, a new window; lost in the pause before frame A.
    rig.link.close();
    rig.link.setAvailable(true);
    ASSERT_TRUE(rig.link.open().ok());
    open();
    choose(w->cboPXAdd, 5);
    choose(w->cboPXTypeSelect, typeIndex("3 Button Dim"));
    rig.link.unplugAt(rig.clock.nowUs() + 200 * 1000);
    m = mark();
    w->cmdPXPrg->click();
    EXPECT_TRUE(since(m).empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Configure Pallix");
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(*st.g3Type, 0x12);
}

// Every caption on view fits its control: the longest type captions with
// both further addresses, the searching caption of Find PX, and every entry
// of the address and type lists.
TEST_F(G3Test, EveryCaptionFits)
{
    auto& st = addG3(0xFE, 0x15);  // "2 Zone / 4 Scene", two further addresses
    open();
    choose(w->cboPXAdd, 0xFE);
    tick();
    ASSERT_FALSE(w->lblDev3Add->isHidden());
    EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {});
    st.g3Type = 0x0E;
    tick();
    ASSERT_EQ(w->lblStatus->text(), " Invalid Type. Configure Device.");
    EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {});
    w->cmdFind->setText("Node:FE");
    EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {});
}
