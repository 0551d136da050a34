#include "monitorwindows.h"

#include "portprocedures.h"
#include "rxcapture.h"
#include "widgets.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QRadioButton>

namespace qndt {

namespace {
constexpr int RedrawMs = 100;
}

MonitorWindow::MonitorWindow(PortProcedures& port, const RxCapture& rx, const QString& name, const QString& caption,
                             QWidget* parent)
    : QDialog(parent), port_(port), rx_(rx)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFixedSize(twips(15495), twips(10875));

    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    placeTwips(cmdStop, 120, 240, 855, 375);
    cmdStart = new QPushButton(QStringLiteral("Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    placeTwips(cmdStart, 1080, 240, 855, 375);

    lblData = new QNLabel(QString(), this);
    lblData->setObjectName(QStringLiteral("lblData"));
    lblData->setBackColor(colours::White);
    lblData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblData->setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setBold(true);
    lblData->setFont(font);
    placeTwips(lblData, 120, 840, 15255, 9855);

    Timer1 = new QTimer(this);
    Timer1->setInterval(RedrawMs);
    connect(Timer1, &QTimer::timeout, this, &MonitorWindow::Timer1_Timer);
    connect(cmdStart, &QPushButton::clicked, this, &MonitorWindow::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &MonitorWindow::cmdStop_Click);
    Timer1->start();
}

void MonitorWindow::Form_Load()
{
    centreOnScreen(this);
    port_.SelectBlueChannel();
}

void MonitorWindow::cmdStart_Click()
{
    // Restarting a running timer would put the next redraw off.
    if (!Timer1->isActive())
        Timer1->start();
}
void MonitorWindow::cmdStop_Click() { Timer1->stop(); }
void MonitorWindow::Timer1_Timer() { ShowData(); }

void MonitorWindow::ShowData()
{
    // Newest frame first, then the oldest still held on to the second newest.
    QByteArray text;
    for (int k = 0; k < RxCapture::RingSlots; ++k) {
        if (k > 0)
            text += "\r\n";
        text += rx_.RxRing[std::size_t((rx_.RxIndex + k) % RxCapture::RingSlots)];
    }
    // Frames are single-byte text; anything a bus sends is shown, never parsed.
    lblData->setText(QString::fromLatin1(text));
}

frmQNDTLocalMonitor::frmQNDTLocalMonitor(PortProcedures& port, const RxCapture& rx, QWidget* parent)
    : MonitorWindow(port, rx, QStringLiteral("frmQNDTLocalMonitor"),
                    QStringLiteral("Norvel Quenta Diagnostic Tool - Local Monitor"), parent)
{
    Form_Load();
}

frmQNDTNetworkMonitor::frmQNDTNetworkMonitor(PortProcedures& port, const RxCapture& rx, QWidget* parent)
    : MonitorWindow(port, rx, QStringLiteral("frmQNDTNetworkMonitor"),
                    QStringLiteral("Norvel Quenta Diagnostic Tool - Network Monitor"), parent)
{
    const char* captions[2] = {"Blue Channel (Pallix Devices)", "Brown Channel (Panels)"};
    for (int i = 0; i < 2; ++i) {
        auto* o = new QRadioButton(QString::fromLatin1(captions[i]), this);
        o->setObjectName(elementName("optChan", i));
        placeTwips(o, 2160, i == 0 ? 120 : 480, 3135, 255);
        connect(o, &QRadioButton::clicked, this, [this, i] { optChan_Click(i); });
        optChan[std::size_t(i)] = o;
    }
    optChan[0]->setChecked(true);
    Form_Load();
}

void frmQNDTNetworkMonitor::optChan_Click(int Index)
{
    if (Index == 0)
        port_.SelectBlueChannel();
    else
        port_.SelectBrownChannel();
}

} // namespace qndt
