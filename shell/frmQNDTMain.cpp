#include "frmQNDTMain.h"

#include "busidle.h"
#include "dialogs.h"
#include "messageboxes.h"
#include "portlist.h"
#include "portprocedures.h"
#include "rxcapture.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QTimer>

namespace qndt {

namespace {

// The port list is read again each time it opens, so an adapter plugged in
// after start-up can be chosen without restarting the tool. The technician's
// choice outlives a reading without it: an adapter pulled out and plugged in
// again under the same name is chosen as before.
class PortCombo final : public NameList {
public:
    PortCombo(PortList& ports, QWidget* parent) : NameList(parent), ports_(ports)
    {
        connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            if (!refilling_)
                wanted_ = text;
        });
    }
    void showPopup() override
    {
        refilling_ = true;
        clear();
        addItems(ports_.captions());
        setCurrentIndex(std::max(0, findText(wanted_)));
        refilling_ = false;
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
        NameList::showPopup();
    }

private:
    PortList& ports_;
    QString wanted_;
    bool refilling_ = false;
};

// The system's reason beneath "Unable To Open Port": which device, why, and
// what to do about it.
QString openFailureDetails(const OpenFailure& f, const QString& entry)
{
    auto sentence = [](QString text) {
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        return text.isEmpty() || text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    };
    if (f.cause == OpenFailure::Cause::None)
        return {};
    const QString device = f.device.isEmpty() ? entry : f.device;
    QString text = QStringLiteral("%1: %2.").arg(device, f.reason);
    if (!f.advice.isEmpty())
        text += QLatin1Char('\n') + sentence(f.advice);
    return text;
}
} // namespace

frmQNDTMain::frmQNDTMain(PortProcedures& port, PortList& ports, RxCapture& rx, Dialogs& dialogs,
                         ToolFactory tools, QWidget* parent)
    : QWidget(parent), port_(port), ports_(ports), rx_(rx), dialogs_(dialogs), tools_(std::move(tools))
{
    setObjectName(QStringLiteral("frmQNDTMain"));
    setWindowTitle(QStringLiteral("Norvel Quenta Diagnostic Tool Rev 1.21"));
    setFixedSize(twips(4575), twips(5415));
    plainInput(this);

    cboComPort = Named(new PortCombo(ports_, this), QStringLiteral("cboComPort"), {240, 240, 975, 315});

    lblComCheck = MakeLabel(this, QStringLiteral("lblComCheck"), QStringLiteral("Checking Network Activity"),
                            colours::Yellow, {1320, 240, 3015, 375});
    lblComCheck->hide();

    // The tools' buttons, one under another, in the platform's own look.
    const auto launchButton = [this](const char* name, const char* caption, int top) {
        return Named(new QPushButton(QString::fromLatin1(caption), this), QLatin1String(name), {240, top, 4095, 495});
    };

    cmdLocalMonitor = launchButton("cmdLocalMonitor", "Monitor Panel Level Pallix Devices", 720);
    cmdLocalScan = launchButton("cmdLocalScan", "Scan Panel Level Pallix Devices", 1320);
    cmdNetworkMonitor = launchButton("cmdNetworkMonitor", "Monitor Network Panels And Devices", 1920);
    cmdNetworkScan = launchButton("cmdNetworkScan", "Scan Network Panels And Devices", 2520);

    Picture1 = Named(new QFrame(this), QStringLiteral("Picture1"), {600, 3120, 3375, 975});
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    QFont noteFont = Picture1->font();
    noteFont.setPixelSize(10);  // the warning has to fit its box whole
    Picture1->setFont(noteFont);
    const char* notes[3] = {"Scan Functions Will Cause The Following:", "-All Pallix Pilots Will Turn On",
                            "-All Dimmer Outputs Will Goto 100%"};
    const int noteLeft[3] = {120, 240, 240};
    const int noteTop[3] = {120, 360, 600};
    for (int i = 0; i < 3; ++i) {
        lblScanNote[std::size_t(i)] = Named(new QLabel(QString::fromLatin1(notes[i]), Picture1),
                                            elementName("lblScanNote", i),
                                            {noteLeft[i], noteTop[i], 3375 - noteLeft[i] - 30, 255});
    }

    cmdPXTest = launchButton("cmdPXTest", "Pallix Test / Configure", 4200);
    cmdPXG3Test = launchButton("cmdPXG3Test", "G3 Pallix Test / Configure", 4800);

    connect(cmdLocalMonitor, &QPushButton::clicked, this, &frmQNDTMain::cmdLocalMonitor_Click);
    connect(cmdNetworkMonitor, &QPushButton::clicked, this, &frmQNDTMain::cmdNetworkMonitor_Click);
    connect(cmdLocalScan, &QPushButton::clicked, this, &frmQNDTMain::cmdLocalScan_Click);
    connect(cmdNetworkScan, &QPushButton::clicked, this, &frmQNDTMain::cmdNetworkScan_Click);
    connect(cmdPXTest, &QPushButton::clicked, this, &frmQNDTMain::cmdPXTest_Click);
    connect(cmdPXG3Test, &QPushButton::clicked, this, &frmQNDTMain::cmdPXG3Test_Click);

    port_.comQN.setReceiveHandler([this] { comQN_OnComm(); });
    // The loss is found deep inside a transaction or a receive event; the
    // message waits until that has unwound and the tool has stopped polling.
    port_.comQN.setLostHandler([this] { QTimer::singleShot(0, this, &frmQNDTMain::ShowPortLost); });
    Form_Load();
}

frmQNDTMain::~frmQNDTMain()
{
    port_.comQN.setReceiveHandler({});
    port_.comQN.setLostHandler({});
}

void frmQNDTMain::Form_Load()
{
    centreOnScreen(this);
    cboComPort->clear();
    cboComPort->addItems(ports_.captions());
    cboComPort->setCurrentIndex(0);
    // Entries after COM8 can be long; let the open list show them whole.
    cboComPort->view()->setMinimumWidth(cboComPort->view()->sizeHintForColumn(0) + 24);
}

bool frmQNDTMain::OpenPort()
{
    ports_.choose(cboComPort->currentIndex());
    openedPort_ = cboComPort->currentText();
    const OpenFailure opened = port_.comQN.open();
    if (opened.ok())
        return true;
    dialogs_.boxes.show(this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                        QStringLiteral("Port Error"), QStringLiteral("Unable To Open Port"),
                        openFailureDetails(opened, openedPort_));
    return false;
}

void frmQNDTMain::comQN_OnComm()
{
    // The character keeps the time it arrived, however late this event runs.
    const QByteArray text = port_.comQN.read();
    rx_.take(text, port_.comQN.lastReadArrivalUs() / 1000, port_.comQN.dtr() ? BusChannel::Brown : BusChannel::Blue);
}

void frmQNDTMain::RunTool(Tool tool)
{
    std::unique_ptr<QDialog> window = tools_(tool, dialogs_, this);
    if (!window)
        return;
    tool_ = window.get();
    window->exec();
}

void frmQNDTMain::ShowPortLost()
{
    TellPortLost(dialogs_.boxes, tool_ ? static_cast<QWidget*>(tool_) : this, openedPort_);
}

void frmQNDTMain::MonitorLaunch(Tool tool)
{
    if (!OpenPort())
        return;
    // Capture mode: one character per read, a receive event per character.
    port_.comQN.setReadLength(1);
    port_.comQN.setReceiveThreshold(1);
    RunTool(tool);
    port_.ClosePort();
}

void frmQNDTMain::GuardedLaunch(Tool tool, const QString& secondLine)
{
    if (!OpenPort())
        return;
    // Transaction mode: reads take everything waiting, no receive events.
    port_.comQN.setReadLength(0);
    port_.comQN.setReceiveThreshold(0);
    lblComCheck->show();
    lblComCheck->repaint();  // the waits below freeze painting

    const BusIdleCheck check = CheckBusIdle(port_);
    if (port_.PortLost()) {
        // Pulled out during the check: the message is on its way.
        port_.ClosePort();
        lblComCheck->hide();
        return;
    }
    if (check.activity == BusActivity::Quiet) {
        lblComCheck->hide();
        RunTool(tool);
        port_.ClosePort();
        return;
    }
    if (check.noiseOnly()) {
        // Not a master: something on the line that speaks no frame.
        const QString bus = check.activity == BusActivity::DeviceBusBusy ? QStringLiteral("Blue Channel (Pallix Devices)")
                                                                         : QStringLiteral("Brown Channel (Panels)");
        dialogs_.boxes.show(
            this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, QStringLiteral("Error"),
            QStringLiteral("Characters That Form No Frame Were Heard On The %1.\r\nCheck The Wiring, The "
                           "Interface's Power And The Line Settings Of Other Devices On The Bus.\r\n")
                    .arg(bus) +
                secondLine,
            QStringLiteral("Heard in one second: %1").arg(HeardExcerpt(check.heard)));
    } else {
        dialogs_.boxes.show(this, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                            QStringLiteral("Error"),
                            QStringLiteral("Another Device Is Scanning The Network.\r\n") + secondLine);
    }
    port_.ClosePort();
    lblComCheck->hide();
}

void frmQNDTMain::cmdLocalMonitor_Click() { MonitorLaunch(Tool::LocalMonitor); }
void frmQNDTMain::cmdNetworkMonitor_Click() { MonitorLaunch(Tool::NetworkMonitor); }
void frmQNDTMain::cmdLocalScan_Click() { GuardedLaunch(Tool::LocalScan, QStringLiteral("Unable To Enter Scan Mode.")); }
void frmQNDTMain::cmdNetworkScan_Click() { GuardedLaunch(Tool::NetworkScan, QStringLiteral("Unable To Enter Scan Mode.")); }
void frmQNDTMain::cmdPXTest_Click()
{
    GuardedLaunch(Tool::PXTest, QStringLiteral("Unable To Enter Pallix Test/Configure."));
}
void frmQNDTMain::cmdPXG3Test_Click()
{
    GuardedLaunch(Tool::PXG3Test, QStringLiteral("Unable To Enter Pallix Test/Configure."));
}

} // namespace qndt
