/*
 * Tests and configures a standard Pallix station, always at node 00. The constructor builds paired
 * button and pilot shapes, a level label and a status label. ScanPX polls node 00 with the pilot
 * pattern, paints the input bits, shows PXInputs as the level, then reads the type byte to set
 * CurType and its caption. ShowCnf redraws the face only when CurType changes, taking button tops
 * from StandardFaceTops and keeping each pilot beside its button. Configure sends the chosen type
 * and judges the result by whether the last poll was answered.
 */
#include "frmQNDTPXTestCnf.h"

#include "faces.h"
#include "modQNDT.h"
#include "stationtypes.h"
#include "widgets.h"

#include <QComboBox>
#include <QTimer>

namespace qndt {

namespace {
const QColor PilotLit {0, 255, 0};
const QColor PilotDark {0, 64, 0};
// Node 00 matches the note that the station's switch must be set to address 00.
constexpr std::int16_t StandardNode = 0;
} // namespace

frmQNDTPXTestCnf::frmQNDTPXTestCnf(modQNDT& mod, Dialogs& dialogs, QWidget* parent, PortName port)
    : StationTestWindow(mod, dialogs, parent, std::move(port), "frmQNDTPXTestCnf",
                        QStringLiteral("Pallix Test / Configure"), 305, 417)
{
    lblNotes = MakeLabel(this, QStringLiteral("lblNotes"), QStringLiteral("Pallix switch must be set to address 00"),
                         stationcolours::Notes, Pixels(8, 8, 289, 22));
    Shape1 = AddShape(QStringLiteral("Shape1"), QNShape::Kind::RoundedRectangle, QColor(), 8, 40, 161, 273);
    // Each button and its pilot share a row 40 pixels below the last; ShowCnf moves both later.
    for (int i = 0; i < PilotCount; ++i) {
        const int top = 64 + 40 * i;
        shpPXButton.push_back(AddShape(elementName("shpPXButton", i), QNShape::Kind::RoundedRectangle,
                                       stationcolours::ButtonInactive, 32, top, 81, 25));
        shpPXPilot.push_back(AddShape(elementName("shpPXPilot", i), QNShape::Kind::Circle, PilotDark, 128, top, 25,
                                      25));
    }
    lblDimVal =
        MakeLabel(this, QStringLiteral("lblDimVal"), QStringLiteral("255"), colours::Cyan, Pixels(264, 328, 33, 17));
    AddEchoBox(328);
    lblStstus = MakeLabel(this, QStringLiteral("lblStstus"), QString(), colours::Grey, Pixels(8, 352, 289, 22));
    AddConfigureRow(384);
    Form_Load();
}

void frmQNDTPXTestCnf::Form_Load()
{
    centreOnScreen(this);
    // Type 6 is drawn before any poll has read a real type.
    CurType = 6;
    ShowCnf();
    FillList(cboPXTypeSelect, stationtypes::StandardConfigList());
    Timer1->start();
}

void frmQNDTPXTestCnf::ScanPX()
{
    const std::int16_t pattern = PilotPattern(PilotCount);
    // Kept for cmdPXPrg_Click, which cannot get an answer from the configuration frame itself.
    lastPollAnswered_ = mod_.QNComPXSts(StandardNode, pattern);
    if (lastPollAnswered_) {
        const bool echo = EchoChecked();
        for (int i = 0; i < PilotCount; ++i) {
            const bool active = (mod_.PXInputs >> i) & 1;
            shpPXButton[std::size_t(i)]->setFillColor(active ? stationcolours::ButtonActive
                                                             : stationcolours::ButtonInactive);
            // The pattern goes out with the next poll: the echo is a tick behind.
            if (echo)
                PilotOn[std::size_t(i)] = active ? -1 : 0;
        }
        // The level label shows the whole input byte as a number, e.g. 255 when every bit is set.
        lblDimVal->setText(QString::number(mod_.PXInputs));
        if (echo)
            ShowSts();
        if (mod_.QNComPXType()) {
            // PXInputs now holds the type byte.
            lblStstus->setBackColor(colours::Green);
            CurType = std::int16_t(stationtypes::StandardTypeCode(mod_.PXInputs));
            // An unknown type byte leaves the previous caption in place, though the background
            // still turns green.
            if (const auto caption = stationtypes::StandardCaption(mod_.PXInputs))
                lblStstus->setText(*caption);
        } else if (!mod_.PortLost()) {  // a lost port is not the station's silence
            lblStstus->setBackColor(colours::LightRed);
            lblStstus->setText(QStringLiteral("No Response1"));
        }
    } else if (!mod_.PortLost()) {
        lblStstus->setBackColor(colours::LightRed);
        lblStstus->setText(QStringLiteral("No Response"));
    }
    if (CurType != ShownType)
        ShowCnf();
}

void frmQNDTPXTestCnf::ShowCnf()
{
    ShownType = CurType;
    const int shown = stationtypes::StandardFaceButtons(CurType);
    // Three buttons shown gives tops 64, 164, 264, and the hidden ones are parked at 400, 420 and
    // 440.
    const auto& tops = stationfaces::StandardFaceTops(shown);
    for (int i = 0; i < PilotCount; ++i) {
        QNShape* button = shpPXButton[std::size_t(i)];
        button->move(button->x(), tops[std::size_t(i)]);
        button->setVisible(i < shown);
    }
    lblDimVal->setVisible(stationtypes::StandardLevelShown(CurType));
    for (int i = 0; i < PilotCount; ++i) {
        QNShape* pilot = shpPXPilot[std::size_t(i)];
        // Each pilot takes its button's new top, and is visible exactly when setVisible above left
        // the button shown.
        pilot->move(pilot->x(), shpPXButton[std::size_t(i)]->y());
        pilot->setVisible(!shpPXButton[std::size_t(i)]->isHidden());
    }
}

void frmQNDTPXTestCnf::ShowSts()
{
    for (int i = 0; i < PilotCount; ++i)
        shpPXPilot[std::size_t(i)]->setFillColor(PilotOn[std::size_t(i)] ? PilotLit : PilotDark);
}

void frmQNDTPXTestCnf::Form_MouseDown(int, int, int X, int Y)
{
    // While the inputs drive the pilots, clicks do not.
    if (EchoChecked())
        return;
    for (int i = 0; i < PilotCount; ++i)
        if (Hit(shpPXPilot[std::size_t(i)], X, Y))
            PilotOn[std::size_t(i)] = PilotOn[std::size_t(i)] ? 0 : -1;
    ShowSts();
}

void frmQNDTPXTestCnf::cmdPXPrg_Click()
{
    RunConfiguration([this] {
        // The result of the send is not used; only lastPollAnswered_ decides the message.
        mod_.QNComPXCnf(std::int16_t(cboPXTypeSelect->currentIndex()));
        // The station never answers its configuration frame; its silence at
        // the last poll is the only sign that nobody took it.
        if (lastPollAnswered_)
            return ClosingBox {MessageBoxes::Icon::Information, QStringLiteral("Configure Pallix"),
                               QStringLiteral("Configuration Complete. Cycle Power On Device.")};
        return ClosingBox {MessageBoxes::Icon::Warning, QStringLiteral("Configure Pallix"),
                           QStringLiteral("The Configuration Frame Was Sent, But No Pallix Device Answered At "
                                          "Address 00.\r\nThe Type Was Probably Not Taken.")};
    });
}

} // namespace qndt
