#include "captionchecks.h"
#include "demo.h"
#include "frmQNDTPXTestCnf.h"
#include "inputchecks.h"
#include "stationfixture.h"
#include "stationtypes.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSet>

using namespace qndt;

namespace {

const QColor PilotLit {0, 255, 0};
const QColor PilotDark {0, 64, 0};

struct PXTest : test::StationFixture<frmQNDTPXTestCnf> {
    sim::SimStation& st = rig.inst.add<sim::SimStation>(0);
    PXTest() { st.standardType = 0x61; }

    std::vector<int> shownTops() const
    {
        std::vector<int> tops;
        for (int i = 0; i < 6; ++i)
            if (!w->shpPXButton[std::size_t(i)]->isHidden())
                tops.push_back(w->shpPXButton[std::size_t(i)]->y());
        return tops;
    }
};

} // namespace

TEST_F(PXTest, WindowAsLoaded)
{
    w = std::make_unique<frmQNDTPXTestCnf>(rig.mod, dialogs);
    EXPECT_EQ(w->windowTitle(), "Pallix Test / Configure");
    EXPECT_EQ(w->size(), QSize(305, 417));
    EXPECT_EQ(w->Timer1->interval(), 50);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->lblNotes->text(), "Pallix switch must be set to address 00");
    EXPECT_EQ(w->lblNotes->backColor(), QColor(255, 255, 128));
    EXPECT_EQ(w->Shape1->geometry(), QRect(8, 40, 161, 273));
    EXPECT_FALSE(w->Shape1->fillColor().isValid());
    EXPECT_EQ(w->findChild<QNShape*>("shpPXButton(3)"), w->shpPXButton[3]);
    EXPECT_EQ(w->findChild<QNShape*>("shpPXPilot(5)"), w->shpPXPilot[5]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->shpPXButton[std::size_t(i)]->geometry(), QRect(32, 64 + 40 * i, 81, 25));
        EXPECT_EQ(w->shpPXButton[std::size_t(i)]->fillColor(), QColor(64, 64, 0));
        EXPECT_EQ(w->shpPXButton[std::size_t(i)]->kind(), QNShape::Kind::RoundedRectangle);
        EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->geometry(), QRect(128, 64 + 40 * i, 25, 25));
        EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->fillColor(), PilotDark);
        EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->kind(), QNShape::Kind::Circle);
        EXPECT_FALSE(w->shpPXPilot[std::size_t(i)]->isHidden());
    }
    EXPECT_EQ(w->lblDimVal->geometry(), QRect(264, 328, 33, 17));
    EXPECT_TRUE(w->lblDimVal->isHidden());
    EXPECT_EQ(w->chkEchoPilots->text(), "Echo Inputs To Pilots");
    EXPECT_FALSE(w->chkEchoPilots->isChecked());
    EXPECT_EQ(w->lblStstus->geometry(), QRect(8, 352, 289, 22));
    EXPECT_EQ(w->lblStstus->backColor(), colours::Grey);
    EXPECT_TRUE(w->lblStstus->text().isEmpty());
    EXPECT_EQ(w->cboPXTypeSelect->geometry(), QRect(8, 384, 177, 24));
    EXPECT_EQ(w->cboPXTypeSelect->count(), 13);
    EXPECT_EQ(w->cboPXTypeSelect->currentText(), "Configure 1 Button");
    EXPECT_EQ(w->cboPXTypeSelect->itemText(12), "Configure Slider DB=6");
    EXPECT_EQ(w->cmdPXPrg->text(), "Configure Device");
    EXPECT_EQ(w->cmdPXPrg->geometry(), QRect(200, 384, 97, 25));
    EXPECT_EQ(w->CurType, 6);
    EXPECT_EQ(w->ShownType, 6);
}

TEST_F(PXTest, EchoIsOneTickBehind)
{
    open();
    w->chkEchoPilots->setChecked(true);
    st.data2 = 0x04;  // button 3 pressed
    tick();
    EXPECT_EQ(w->shpPXButton[2]->fillColor(), QColor(255, 255, 0));
    EXPECT_EQ(w->shpPXButton[1]->fillColor(), QColor(64, 64, 0));
    EXPECT_EQ(w->shpPXPilot[2]->fillColor(), PilotLit);
    EXPECT_EQ(st.pilots, 0);  // the poll that read it still carried the old pattern
    st.data2 = 0x00;
    tick();
    EXPECT_EQ(st.pilots, 0x04);
    EXPECT_EQ(w->shpPXPilot[2]->fillColor(), PilotDark);
    tick();
    EXPECT_EQ(st.pilots, 0x00);

    // With the echo on, clicks on the pilots change nothing.
    clickAt(140, 116);
    EXPECT_EQ(w->PilotOn[1], 0);
    EXPECT_EQ(w->shpPXPilot[1]->fillColor(), PilotDark);
}

TEST_F(PXTest, ClickOnAPilotsEdgeTogglesItAndOnePixelOutsideDoesNot)
{
    open();
    // Pilot 1: left 128, top 104, 25 by 25; every edge belongs to it.
    const struct {
        int x, y;
        bool hit;
    } clicks[] = {
        {140, 116, true}, {128, 104, true}, {153, 129, true}, {128, 129, true}, {153, 104, true},
        {127, 116, false}, {154, 116, false}, {140, 103, false}, {140, 130, false},
    };
    for (const auto& c : clicks) {
        const std::int16_t before = w->PilotOn[1];
        clickAt(c.x, c.y);
        EXPECT_EQ(w->PilotOn[1] != before, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(w->shpPXPilot[1]->fillColor(), w->PilotOn[1] ? PilotLit : PilotDark) << c.x << "," << c.y;
    }
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_EQ(w->PilotOn[std::size_t(i)], 0);
    ASSERT_TRUE(w->PilotOn[1]);  // five hits
    tick();
    EXPECT_EQ(st.pilots, 0x02);
}

TEST_F(PXTest, FaceFollowsTheTypeByte)
{
    open();
    struct Case {
        int typeByte;
        const char* caption;
        std::vector<int> tops;
        bool level;
    } cases[] = {
        {0x3B, "Type: 3 Button  Rev: B", {64, 164, 264}, false},
        {0x92, "Type: Slidder DB=4  Rev: 2", {}, true},
        {0xB1, "Type: KVR-2  Rev: 1", {104, 144, 184, 224}, false},
        {0x10, "Type: 1 Button  Rev: 0", {164}, false},
        {0xF0, "Type: 1 Button  Rev: 0", {}, false},  // caption left as it was
        {0xE2, "Type: 8 Button  Rev: 2", {64, 104, 144, 184, 224, 264}, false},
    };
    st.data2 = 0x80;
    for (const Case& c : cases) {
        st.standardType = std::uint8_t(c.typeByte);
        tick();
        EXPECT_EQ(w->lblStstus->text(), c.caption) << c.typeByte;
        EXPECT_EQ(w->lblStstus->backColor(), colours::Green) << c.typeByte;
        EXPECT_EQ(shownTops(), c.tops) << c.typeByte;
        EXPECT_EQ(w->lblDimVal->isHidden(), !c.level) << c.typeByte;
        EXPECT_EQ(w->lblDimVal->text(), "128") << c.typeByte;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->y(), w->shpPXButton[std::size_t(i)]->y());
            EXPECT_EQ(w->shpPXPilot[std::size_t(i)]->isHidden(), w->shpPXButton[std::size_t(i)]->isHidden());
        }
    }
    // Hidden buttons are parked below the face.
    EXPECT_EQ(w->shpPXButton[0]->y(), 64);
    st.standardType = 0x10;
    tick();
    EXPECT_EQ(w->shpPXButton[5]->y(), 480);
}

TEST_F(PXTest, StatusWithoutTypeKeepsTheFace)
{
    open();
    st.standardType = 0x3B;
    tick();
    ASSERT_EQ(shownTops(), (std::vector<int> {64, 164, 264}));

    // The status answers, the type query does not.
    st.standardType.reset();
    st.data2 = 0x01;
    tick();
    EXPECT_EQ(w->lblStstus->text(), "No Response1");
    EXPECT_EQ(w->lblStstus->backColor(), colours::LightRed);
    EXPECT_EQ(w->CurType, 3);
    EXPECT_EQ(shownTops(), (std::vector<int> {64, 164, 264}));
    EXPECT_EQ(w->shpPXButton[0]->fillColor(), QColor(255, 255, 0));

    // Nothing answers: the buttons keep this tick's colours.
    st.faults.absent = true;
    st.data2 = 0x00;
    tick();
    EXPECT_EQ(w->lblStstus->text(), "No Response");
    EXPECT_EQ(w->lblStstus->backColor(), colours::LightRed);
    EXPECT_EQ(w->shpPXButton[0]->fillColor(), QColor(255, 255, 0));
    EXPECT_EQ(shownTops(), (std::vector<int> {64, 164, 264}));
}

TEST_F(PXTest, NoAtThePromptSendsNothing)
{
    open();
    boxes.answer = MessageBoxes::Answer::No;
    const std::size_t m = mark();
    w->cmdPXPrg->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
    EXPECT_EQ(boxes.shown[0].title, "Configure Pallix");
    EXPECT_EQ(boxes.shown[0].text, "This Will Re-Configure The Pallix Device.\r\nContinue");
    EXPECT_TRUE(since(m).empty());
    EXPECT_TRUE(w->Timer1->isActive());
    tick();
    EXPECT_EQ(since(m).size(), 2u);  // status and type
    EXPECT_TRUE(st.configurations.empty());
}

TEST_F(PXTest, YesSendsOneFrameBetweenQuietPauses)
{
    open();
    tick();
    choose(w->cboPXTypeSelect, 6);  // "Configure KVR-2 Zone"
    const std::size_t m = mark();
    const std::int64_t start = rig.nowMs();
    bool timerDuringBox = true;
    std::int64_t boxAtMs = 0;
    boxes.onShow = [&] {
        if (boxes.shown.back().buttons == MessageBoxes::Buttons::Ok) {
            timerDuringBox = w->Timer1->isActive();
            boxAtMs = rig.nowMs();
        }
    };
    w->cmdPXPrg->click();
    ASSERT_EQ(since(m), std::vector<QByteArray> {"[2004*BF8]"});
    EXPECT_EQ(writtenAtMs(m) - start, 500);
    EXPECT_EQ(boxAtMs - writtenAtMs(m), 1000 + 500);
    EXPECT_FALSE(timerDuringBox);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.shown[1].title, "Configure Pallix");
    EXPECT_EQ(boxes.shown[1].text, "Configuration Complete. Cycle Power On Device.");
    EXPECT_TRUE(w->Timer1->isActive());
    tick();
    EXPECT_EQ(w->lblStstus->text(), "Type: KVR-2  Rev: 1");
    EXPECT_EQ(shownTops(), (std::vector<int> {104, 144, 184, 224}));
}

// The frame is never answered; whether station 00 answered the poll before
// it decides whether the closing box may claim success.
TEST_F(PXTest, ClosingBoxFollowsTheLastPollsAnswer)
{
    struct Case {
        bool absent;
        MessageBoxes::Icon icon;
        const char* text;
    };
    const Case cases[] = {
        {false, MessageBoxes::Icon::Information, "Configuration Complete. Cycle Power On Device."},
        {true, MessageBoxes::Icon::Warning,
         "The Configuration Frame Was Sent, But No Pallix Device Answered At Address 00.\r\n"
         "The Type Was Probably Not Taken."},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.absent);
        st.faults.absent = c.absent;
        tick();
        EXPECT_EQ(w->lblStstus->text(), c.absent ? "No Response" : "Type: 6 Button  Rev: 1");
        boxes.shown.clear();
        const std::size_t m = mark();
        w->cmdPXPrg->click();
        EXPECT_EQ(since(m), std::vector<QByteArray> {"[2004*1E7]"});
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].icon, c.icon);
        EXPECT_EQ(boxes.shown[1].buttons, MessageBoxes::Buttons::Ok);
        EXPECT_EQ(boxes.shown[1].title, "Configure Pallix");
        EXPECT_EQ(boxes.shown[1].text, c.text);
        EXPECT_TRUE(w->Timer1->isActive());
    }
}

TEST(PXTestDemonstration, ShowsTheStandardStationAndItsPresses)
{
    test::SimRig rig;
    test::RecordingBoxes boxes;
    test::RecordingDialogs files;
    Dialogs dialogs {boxes, files};
    sim::buildDemonstration(rig.inst);
    frmQNDTPXTestCnf w(rig.mod, dialogs);
    w.Timer1_Timer();
    EXPECT_EQ(w.lblStstus->text(), "Type: 6 Button  Rev: 1");
    QString pressed;
    for (int t = 0; t < 8; ++t) {
        rig.clock.advanceMs(1500);
        w.Timer1_Timer();
        for (int i = 0; i < 6; ++i)
            if (w.shpPXButton[std::size_t(i)]->fillColor() == QColor(255, 255, 0))
                pressed += QString::number(i);
    }
    // One button at a time, moving on.
    EXPECT_EQ(pressed.size(), 8);
    EXPECT_GE(QSet<QChar>(pressed.begin(), pressed.end()).size(), 6);
}

// Pulled out while the type query waits for its reply: the window stops
// polling and keeps showing what it showed.
TEST_F(PXTest, LostPortStopsThePollsAndKeepsTheFace)
{
    open();
    st.standardType = 0x3B;
    st.data2 = 0x01;
    tick();
    ASSERT_EQ(w->lblStstus->backColor(), colours::Green);
    const QString status = w->lblStstus->text();
    rig.link.unplugAt(rig.clock.nowUs() + 8000);  // the status poll takes 6.7 ms
    const auto m = mark();
    w->Timer1_Timer();
    EXPECT_EQ(since(m).size(), 2u);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->lblStstus->text(), status);
    EXPECT_EQ(w->lblStstus->backColor(), colours::Green);
    EXPECT_EQ(w->shpPXButton[0]->fillColor(), QColor(255, 255, 0));
    EXPECT_EQ(shownTops(), (std::vector<int> {64, 164, 264}));
}

// No Part gives Return or Escape a meaning: Return on the type list or on a
// button does not open the configuration prompt, and Escape does not close
// the window. A focused button takes Space.
TEST_F(PXTest, ReturnAndEscapeMeanNothing)
{
    open();
    boxes.answer = MessageBoxes::Answer::No;
    test::expectKeysWithoutMeaning(w.get());
    EXPECT_TRUE(boxes.shown.empty());
    test::expectSpaceClicks(w->cmdPXPrg);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A double-click is one click: on a pilot it switches the pilot once, on the
// echo box it ticks it, on Configure it asks once.
TEST_F(PXTest, ADoubleClickActsOnce)
{
    open();
    boxes.answer = MessageBoxes::Answer::No;
    test::doubleClick(w.get(), QPoint(140, 116));  // pilot 2
    EXPECT_TRUE(w->PilotOn[1]);
    EXPECT_EQ(w->shpPXPilot[1]->fillColor(), PilotLit);
    test::expectOneClickPerDoubleClick(test::clickables(w.get()));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(w->chkEchoPilots->isChecked());
}

// A message box waits in an event loop of its own. While the configuration
// prompt is open no poll runs, however long the technician reads; the poll
// that fell due meanwhile comes once, after the click's handler has returned.
TEST_F(PXTest, NoPollWhileAMessageBoxIsOpen)
{
    open();
    boxes.answer = MessageBoxes::Answer::No;
    const int slow = w->Timer1->interval();
    std::size_t duringBox = 1;
    boxes.onShow = [&] {
        const std::size_t m = mark();
        w->Timer1->setInterval(0);  // due at every pass of the event loop
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        duringBox = since(m).size();
        w->Timer1->setInterval(slow);
    };
    const std::size_t m = mark();
    w->cmdPXPrg->click();
    EXPECT_EQ(duringBox, 0u);
    EXPECT_TRUE(since(m).empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(since(m).size(), 2u);  // one poll: status and type
    QCoreApplication::processEvents();
    EXPECT_EQ(since(m).size(), 2u);  // and only one
    EXPECT_TRUE(w->Timer1->isActive());
}

// Lost during a configuration, Configure claims nothing; with the port
// lost, it sends nothing and says so instead of asking.
TEST_F(PXTest, ConfigureOnALostPortSendsNothingAndClaimsNothing)
{
    open();
    tick();
    rig.link.unplugAt(rig.clock.nowUs() + 200 * 1000);  // in the pause before the frame
    std::size_t m = mark();
    w->cmdPXPrg->click();
    EXPECT_TRUE(since(m).empty());
    ASSERT_EQ(boxes.shown.size(), 1u);  // the prompt, and nothing after it
    EXPECT_EQ(boxes.shown[0].title, "Configure Pallix");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Question);
    EXPECT_FALSE(w->Timer1->isActive());

    boxes.shown.clear();
    m = mark();
    const std::int64_t start = rig.nowMs();
    w->cmdPXPrg->click();
    EXPECT_TRUE(since(m).empty());
    EXPECT_EQ(rig.nowMs(), start);
    expectToldPortLost();
    EXPECT_TRUE(st.configurations.empty());
}

// Every caption on view fits its control, with the longest type captions
// and every entry of the type list.
TEST_F(PXTest, EveryCaptionFits)
{
    open();
    for (int typeByte : {0x92, 0xB1, 0xE2, 0x61}) {
        st.standardType = std::uint8_t(typeByte);
        tick();
        EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {}) << typeByte;
    }
    st.faults.absent = true;
    tick();
    EXPECT_EQ(test::captionsThatDoNotFit(w.get()), std::vector<std::string> {});
}
