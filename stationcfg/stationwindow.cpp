/*
 * Holds the shared half of the station test windows. The constructor sizes and colours the dialog
 * and gives Timer1 the poll interval without starting it. Each tick hands the poll to the
 * subclass's ScanPX unless the port is lost. Mouse presses are turned into Form_MouseDown codes,
 * which subclasses resolve against their shapes with Hit. RunConfiguration wraps a subclass's
 * send() in the prompt, a stopped poll and pauses on either side, and restarts the poll only after
 * a completed send.
 */
#include "stationwindow.h"

#include "heldticks.h"
#include "modQNDT.h"
#include "scanengine.h"
#include "trafficwindow.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QTimer>

namespace qndt {

StationTestWindow::StationTestWindow(modQNDT& mod, Dialogs& dialogs, QWidget* parent, PortName port,
                                     const char* name, const QString& caption, int clientWidth, int clientHeight)
    : QDialog(parent), mod_(mod), dialogs_(dialogs), port_(std::move(port))
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, stationcolours::Back);
    setPalette(p);
    setAutoFillBackground(true);
    plainInput(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollIntervalMs);
    connectTicks(Timer1, [this] { Timer1_Timer(); });
}

void StationTestWindow::Timer1_Timer()
{
    // Polling stops once the PC has lost its port; what the window shows stays.
    const auto stop = [this] { Timer1->stop(); };
    // The port is checked on both sides of ScanPX: before, so no poll goes out on a port already
    // lost; after, so a loss during the poll stops the timer now rather than on the next tick.
    if (StopOnLostPort(mod_, Timer1->isActive(), stop))
        return;
    ScanPX();
    StopOnLostPort(mod_, Timer1->isActive(), stop);
}

void StationTestWindow::mousePressEvent(QMouseEvent* event)
{
    // Button codes: left 1, right 2, middle 4; any other button reaches Form_MouseDown as 0.
    int button = 0;
    if (event->button() == Qt::LeftButton)
        button = 1;
    else if (event->button() == Qt::RightButton)
        button = 2;
    else if (event->button() == Qt::MiddleButton)
        button = 4;
    const Qt::KeyboardModifiers m = event->modifiers();
    // Modifier bits: Shift 1, Control 2, Alt 4, so Control+Alt held gives 6.
    const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                      (m & Qt::AltModifier ? 4 : 0);
    const QPoint at = event->position().toPoint();
    Form_MouseDown(button, shift, at.x(), at.y());
}

QNShape* StationTestWindow::AddShape(const QString& name, QNShape::Kind kind, const QColor& fill, int l, int t,
                                     int w, int h)
{
    auto* s = Named(new QNShape(kind, this), name, Pixels(l, t, w, h));
    s->setFillColor(fill);
    return s;
}

void StationTestWindow::AddEchoBox(int top)
{
    chkEchoPilots = Named(new QCheckBox(QStringLiteral("Echo Inputs To Pilots"), this), QStringLiteral("chkEchoPilots"),
                          Pixels(16, top, 225, 17));
    // The exchanges, in a window beside this one: in the free space right of the echo box.
    AddTrafficButton(this, mod_, dialogs_, Pixels(244, top - 2, 56, 21));
}

void StationTestWindow::AddConfigureRow(int top)
{
    cboPXTypeSelect = MakeList(this, QStringLiteral("cboPXTypeSelect"), Pixels(8, top, 177, 24));
    cmdPXPrg =
        MakeButton(this, QStringLiteral("cmdPXPrg"), QStringLiteral("Configure Device"), Pixels(200, top, 97, 25));
    connect(cmdPXPrg, &QPushButton::clicked, this, [this] { cmdPXPrg_Click(); });
}

void StationTestWindow::FillList(QComboBox* list, const QStringList& entries)
{
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(0);
}

bool StationTestWindow::EchoChecked() const
{
    // A partially checked box counts as checked.
    return chkEchoPilots->checkState() != Qt::Unchecked;
}

std::int16_t StationTestWindow::PilotPattern(int count) const
{
    // Any nonzero PilotOn entry counts as on; for example, entries {1, 0, 1} with count 3 give 1 +
    // 4 = 5. count must stay within PilotOn's 8 entries.
    int p = 0;
    for (int i = 0; i < count; ++i)
        if (PilotOn[std::size_t(i)])
            p += 1 << i;
    return std::int16_t(p);
}

bool StationTestWindow::Hit(const QNShape* shape, int X, int Y)
{
    const QRect r = shape->geometry();
    // The right and bottom edges are inclusive one pixel past the geometry: a shape at x 10, width
    // 20 hits for X from 10 through 30.
    return r.x() <= X && X <= r.x() + r.width() && r.y() <= Y && Y <= r.y() + r.height();
}

bool StationTestWindow::RefusedOnLostPort()
{
    if (!mod_.PortLost())
        return false;
    TellPortLost(dialogs_.boxes, this, port_ ? port_() : QString());
    return true;
}

void StationTestWindow::RunConfiguration(const std::function<ClosingBox()>& send)
{
    // A lost port is refused before the prompt, so the user is never asked to confirm a
    // configuration that cannot be sent.
    if (RefusedOnLostPort())
        return;
    const MessageBoxes::Answer go =
        dialogs_.boxes.show(this, MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo,
                            QStringLiteral("Configure Pallix"),
                            QStringLiteral("This Will Re-Configure The Pallix Device.\r\nContinue"));
    if (go != MessageBoxes::Answer::Yes)
        return;
    // No poll may fall between the configuration frames.
    Timer1->stop();
    mod_.BusyWait(ConfigurationPauseMs);
    const ClosingBox closing = send();
    // If the port is lost during send(), the method returns with Timer1 still stopped and no
    // closing box is shown.
    if (mod_.PortLost())
        return;  // nothing was configured, and the poll stays stopped
    mod_.BusyWait(ConfigurationPauseMs);
    dialogs_.boxes.show(this, closing.icon, MessageBoxes::Buttons::Ok, closing.title, closing.text);
    Timer1->start();
}

} // namespace qndt
