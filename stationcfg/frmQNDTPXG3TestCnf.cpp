/*
 * Tests and configures a G3 station at an address chosen from 00 to FE. The constructor builds
 * eight button shapes on a 32-pixel grid, seven row pilots plus a status lamp above the grid, and
 * two columns of neighbour input labels. ScanPX is the poll: it sends the pilot pattern, paints
 * the inputs and reads the type and revision. It then polls the one or two neighbour addresses
 * that type occupies, and redraws the face through ShowCnf and ButtonSet only when the type
 * changes. Mouse clicks toggle pilots, Find steps through the addresses until one answers, and
 * Configure sends the chosen type to the chosen address.
 */
#include "frmQNDTPXG3TestCnf.h"

#include "faces.h"
#include "modQNDT.h"
#include "stationtypes.h"
#include "widgets.h"
#include "windowbusy.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace qndt {

namespace {
// Colour the pilots are created with, before the first ShowSts.
const QColor PilotDesign {0, 0, 128};
const QColor PilotLit {128, 128, 255};
const QColor PilotDark {0, 0, 64};
const QColor LampLit {255, 255, 255};
const QColor LampDark {64, 64, 64};
const QColor InputActive {255, 255, 255};
const QColor InputInactive {96, 96, 96};

// The face grid: seven rows of 32 pixels; full-width or half-width buttons.
constexpr int GridTop = 56;
// A pilot sits 8 pixels below the top of its row, e.g. row 2 has its button at 120 and its pilot
// at 128.
constexpr int PilotTop = 64;
constexpr int RowHeight = 32;
constexpr int ButtonLeft = 48;
// The right half starts where a left half of HalfWidth from ButtonLeft ends (48+56=104).
constexpr int RightHalfLeft = 104;
// Full width ends at 161, one pixel past the right half's end at 160.
constexpr int FullWidth = 113;
constexpr int HalfWidth = 56;
constexpr int PilotLeft = 24;
constexpr int PilotSize = 17;
// List index equals address, so Address() can read the combo index directly.
constexpr int NodeCount = 255;  // addresses 00 to FE
} // namespace

frmQNDTPXG3TestCnf::frmQNDTPXG3TestCnf(modQNDT& mod, Dialogs& dialogs, QWidget* parent, PortName port)
    : StationTestWindow(mod, dialogs, parent, std::move(port), "frmQNDTPXG3TestCnf",
                        QStringLiteral("Pallix G3 Test / Configure"), 305, 401)
{
    lblNotes = MakeLabel(this, QStringLiteral("lblNotes"), QStringLiteral("Pallix Address"), stationcolours::Notes,
                         Pixels(8, 8, 129, 22));
    cboPXAdd = MakeList(this, QStringLiteral("cboPXAdd"), Pixels(144, 8, 73, 21));
    QFont narrow = cboPXAdd->font();
    narrow.setPixelSize(10);  // "Node: FE" has to fit beside the drop-down arrow
    cboPXAdd->setFont(narrow);
    cmdFind = MakeButton(this, QStringLiteral("cmdFind"), QStringLiteral("Find PX"), Pixels(224, 8, 73, 21));
    connect(cmdFind, &QPushButton::clicked, this, &frmQNDTPXG3TestCnf::cmdFind_Click);
    Shape1 = AddShape(QStringLiteral("Shape1"), QNShape::Kind::RoundedRectangle, QColor(), 8, 40, 169, 257);
    // Initial tops run past the seven rows; ShowCnf hides every button and places only those its
    // face names.
    for (int i = 0; i < ButtonCount; ++i)
        shpPXButton.push_back(AddShape(elementName("shpPXButton", i), QNShape::Kind::Rectangle,
                                       stationcolours::ButtonInactive, ButtonLeft, GridTop + RowHeight * i, FullWidth,
                                       RowHeight - 1));
    for (int i = 0; i < StatusLamp; ++i)
        shpPXPilot.push_back(AddShape(elementName("shpPXPilot", i), QNShape::Kind::RoundedRectangle, PilotDesign,
                                      PilotLeft, PilotTop + RowHeight * i, PilotSize, PilotSize));
    // The status lamp is 9 pixels high at y 48, in the strip above the grid top at 56.
    shpPXPilot.push_back(AddShape(elementName("shpPXPilot", StatusLamp), QNShape::Kind::RoundedRectangle, LampDark,
                                  PilotLeft, 48, PilotSize, 9));
    lblDev2Add =
        MakeLabel(this, QStringLiteral("lblDev2Add"), QStringLiteral("00"), colours::Cyan, Pixels(216, 56, 33, 17));
    lblDev3Add =
        MakeLabel(this, QStringLiteral("lblDev3Add"), QStringLiteral("00"), colours::Cyan, Pixels(264, 56, 33, 17));
    // Labels 1 to 8 for the two neighbours' inputs, in columns at x 224 and 272, 24 pixels apart.
    for (int i = 0; i < ButtonCount; ++i) {
        const QString caption = QString::number(i + 1);
        lblDev2.push_back(
            MakeLabel(this, elementName("lblDev2", i), caption, colours::White, Pixels(224, 80 + 24 * i, 17, 17)));
        lblDev3.push_back(
            MakeLabel(this, elementName("lblDev3", i), caption, colours::White, Pixels(272, 80 + 24 * i, 17, 17)));
    }
    AddEchoBox(312);
    lblStatus = MakeLabel(this, QStringLiteral("lblStatus"), QString(), colours::Grey, Pixels(8, 336, 289, 22));
    AddConfigureRow(368);
    Form_Load();
}

void frmQNDTPXG3TestCnf::Form_Load()
{
    centreOnScreen(this);
    // Type 6 is drawn before any poll has read a real type.
    CurType = 6;
    ShowCnf();
    FillList(cboPXTypeSelect, stationtypes::G3ConfigList());
    QStringList nodes;
    for (int n = 0; n < NodeCount; ++n)
        nodes << QStringLiteral("Node: ") + QString::fromLatin1(Hex2(n));
    FillList(cboPXAdd, nodes);
    Timer1->start();
}

std::int16_t frmQNDTPXG3TestCnf::Address() const
{
    // Read afresh by every operation: a new choice counts from the next one.
    return std::int16_t(cboPXAdd->currentIndex());
}

void frmQNDTPXG3TestCnf::ScanPX()
{
    const std::int16_t address = Address();
    // Dev flags are reset here, so a poll without a type answer hides the neighbour labels.
    const std::int16_t pattern = PilotPattern(ButtonCount);
    Dev2Used = false;
    Dev3Used = false;
    if (mod_.QNComPXSts(address, pattern)) {
        const bool echo = EchoChecked();
        for (int i = 0; i < ButtonCount; ++i) {
            // Bit i of PXInputs is input i; e.g. PXInputs 5 lights buttons 0 and 2.
            const bool active = (mod_.PXInputs >> i) & 1;
            shpPXButton[std::size_t(i)]->setFillColor(active ? stationcolours::ButtonActive
                                                             : stationcolours::ButtonInactive);
            // Input 8 drives the status lamp only in test mode.
            if (echo && (i < StatusLamp || CurType == stationtypes::G3TestModeCode))
                PilotOn[std::size_t(i)] = active ? -1 : 0;
        }
        if (echo)
            ShowSts();
        if (mod_.QNComPXType(address)) {
            lblStatus->setBackColor(colours::Green);
            // Type and revision are taken from bytes 2 and 4 of the reply.
            const int type = ByteAt(mod_.QNReply, 2);
            const int revision = ByteAt(mod_.QNReply, 4);
            CurType = std::int16_t(type);
            lblStatus->setText(stationtypes::G3Caption(type, revision));
            // One further address shows the first neighbour column, two show both.
            const int further = stationtypes::G3FurtherAddresses(type);
            Dev2Used = further >= 1;
            Dev3Used = further >= 2;
        } else if (!mod_.PortLost()) {  // a lost port is not the station's silence
            lblStatus->setBackColor(colours::LightRed);
            lblStatus->setText(QStringLiteral("No Response1"));
        }
    } else if (!mod_.PortLost()) {
        lblStatus->setBackColor(colours::LightRed);
        lblStatus->setText(QStringLiteral("No Response"));
    }

    lblDev2Add->setVisible(Dev2Used);
    lblDev3Add->setVisible(Dev3Used);
    for (int i = 0; i < ButtonCount; ++i) {
        lblDev2[std::size_t(i)]->setVisible(Dev2Used);
        lblDev3[std::size_t(i)]->setVisible(Dev3Used);
    }
    // Past FE the addresses wrap: FE's neighbours are FF and 00.
    const auto next = std::int16_t(address + 1);
    const auto afterNext = std::int16_t(address + 2);
    // The neighbour address texts are set on every poll, even while hidden.
    lblDev2Add->setText(QString::fromLatin1(Hex2(next)));
    lblDev3Add->setText(QString::fromLatin1(Hex2(afterNext)));
    // Each used neighbour costs one extra status query per poll.
    if (Dev2Used)
        ShowNeighbour(next, lblDev2);
    if (Dev3Used)
        ShowNeighbour(afterNext, lblDev3);

    // Comparing with ShownType redraws the face only when the type changes, not on every tick.
    if (CurType != ShownType)
        ShowCnf();
}

void frmQNDTPXG3TestCnf::ShowNeighbour(std::int16_t node, const std::vector<QNLabel*>& inputs)
{
    // Neighbours get every pilot off; without an answer their labels keep their colours.
    if (!mod_.QNComPXSts(node, 0))
        return;
    for (int i = 0; i < ButtonCount; ++i)
        inputs[std::size_t(i)]->setBackColor((mod_.PXInputs >> i) & 1 ? InputActive : InputInactive);
}

void frmQNDTPXG3TestCnf::ShowCnf()
{
    ShownType = CurType;
    // Everything is hidden first, so buttons and pilots that the face does not name stay hidden.
    for (QNShape* b : shpPXButton)
        b->hide();
    for (int i = 0; i < StatusLamp; ++i)
        shpPXPilot[std::size_t(i)]->hide();
    // The lamp is shown for every type; ButtonSet never hides it because its index is not below
    // StatusLamp.
    shpPXPilot[StatusLamp]->show();
    // An unknown type gives no calls, leaving only the lamp.
    for (const stationfaces::ButtonSetCall& c : stationfaces::G3Face(CurType))
        ButtonSet(c.index, c.size, c.row, c.leftHalf, c.rightHalf);
}

void frmQNDTPXG3TestCnf::ButtonSet(int Index, int Size, int Row, int LeftHalf, int RightHalf)
{
    // Index comes from the face tables, 0 to 7, within the eight shapes.
    QNShape* button = shpPXButton[std::size_t(Index)];
    QNShape* pilot = shpPXPilot[std::size_t(Index)];
    // Button 7 shares index 7 with the status lamp, so placing it must not move or hide the lamp.
    const bool ownPilot = Index < StatusLamp;
    if (ownPilot)
        pilot->move(pilot->x(), PilotTop + RowHeight * Row);
    const bool half = LeftHalf != 0 || RightHalf != 0;
    if (ownPilot)
        pilot->setVisible(!half);
    // In test mode every pilot shows, the status lamp keeping its place.
    if (CurType == stationtypes::G3TestModeCode)
        pilot->show();
    // Face A's buttons: 0 at (48,56,113,191), 1 at (48,248,56,31), 2 at (104,248,56,31).
    // RowHeight*Size-1 leaves a one-pixel gap between rows.
    button->setGeometry(RightHalf == 0 ? ButtonLeft : RightHalfLeft, GridTop + RowHeight * Row,
                        half ? HalfWidth : FullWidth, RowHeight * Size - 1);
    button->show();
}

void frmQNDTPXG3TestCnf::ShowSts()
{
    for (int i = 0; i < ButtonCount; ++i) {
        const bool on = PilotOn[std::size_t(i)];
        // In test mode input 8 is a pilot, so pilot 7 takes pilot colours instead of the lamp's.
        const bool lamp = i == StatusLamp && CurType != stationtypes::G3TestModeCode;
        shpPXPilot[std::size_t(i)]->setFillColor(lamp ? (on ? LampLit : LampDark) : (on ? PilotLit : PilotDark));
    }
}

void frmQNDTPXG3TestCnf::Form_MouseDown(int, int, int X, int Y)
{
    // With the echo on, the technician still has the status lamp.
    const int first = EchoChecked() ? StatusLamp : 0;
    for (int i = first; i < ButtonCount; ++i)
        if (Hit(shpPXPilot[std::size_t(i)], X, Y))
            PilotOn[std::size_t(i)] = PilotOn[std::size_t(i)] ? 0 : -1;
    ShowSts();
}

void frmQNDTPXG3TestCnf::cmdFind_Click()
{
    // Nothing is searched while the port is lost.
    if (RefusedOnLostPort())
        return;
    bool searched = false;
    {
        // A close request ends the search at its next address; the window
        // then closes, with nothing more said.
        WindowBusy busy(this);
        searched = SearchNodes([&busy] { return busy.stop(); });
        // The caption goes back inside the busy scope, so it is restored before the box below.
        cmdFind->setText(QStringLiteral("Find PX"));
    }
    // The box is shown only after a full run of all addresses without an answer; an answer, a lost
    // port or a stop says nothing.
    if (searched)
        dialogs_.boxes.show(this, MessageBoxes::Icon::None, MessageBoxes::Buttons::Ok, QStringLiteral("Find PX"),
                            QStringLiteral("No PX Devices Found"));
}

bool frmQNDTPXG3TestCnf::SearchNodes(const std::function<bool()>& stop)
{
    for (int n = 0; n < NodeCount; ++n) {
        if (stop())
            return false;
        cmdFind->setText(QStringLiteral("Node:") + QString::fromLatin1(Hex2(n)));
        // The loop blocks between queries, so the node label is painted at once, not when control
        // returns to the event loop.
        cmdFind->repaint();
        const bool answered = mod_.QNComPXSts(std::int16_t(n), 0);
        if (answered || mod_.PortLost()) {
            // Lost on the way: the rest would only wait out their windows,
            // and the main window says what happened.
            if (answered)
                cboPXAdd->setCurrentIndex(n);
            return false;
        }
    }
    return true;
}

void frmQNDTPXG3TestCnf::cmdPXPrg_Click()
{
    RunConfiguration([this] {
        // The address is read when the configuration runs, not when the window opened.
        const std::int16_t address = Address();
        if (mod_.QNComPXCnfG3(address, std::int16_t(cboPXTypeSelect->currentIndex())))
            return ClosingBox {MessageBoxes::Icon::Information, QStringLiteral("Configure G3"),
                               QStringLiteral("Configuration Complete.")};
        // Without an answer to frame A the type was never sent; say so.
        return ClosingBox {MessageBoxes::Icon::Warning, QStringLiteral("Configure G3"),
                           QStringLiteral("The Pallix Device At Node: %1 Did Not Answer.\r\nThe Type Was Not Sent.")
                               .arg(QString::fromLatin1(Hex2(address)))};
    });
}

} // namespace qndt
