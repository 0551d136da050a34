#include "frmQNDTLocalScan.h"

#include "modQNDT.h"
#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace qndt {

namespace {
constexpr int CycleIntervalMs = 10;
constexpr std::int32_t CycleLimit = 100000000;
constexpr std::int16_t ErrorCountLimit = 32767;
constexpr std::int16_t True = -1;
constexpr std::int32_t MotorPos1Sec = 4106;  // 100A
constexpr std::int32_t MotorNeg1Sec = 8202;  // 200A

QGroupBox* makeFrame(QWidget* parent, const char* name, const char* caption, int l, int t, int w, int h)
{
    auto* f = new QGroupBox(QString::fromLatin1(caption), parent);
    f->setObjectName(QLatin1String(name));
    placeTwips(f, l, t, w, h);
    return f;
}

QNLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const QColor& back, int l, int t,
                   int w, int h)
{
    auto* lbl = new QNLabel(caption, parent);
    lbl->setObjectName(name);
    lbl->setBackColor(back);
    lbl->setAlignment(Qt::AlignCenter);
    placeTwips(lbl, l, t, w, h);
    return lbl;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h)
{
    auto* b = new WrapButton(caption, parent);
    b->setObjectName(name);
    placeTwips(b, l, t, w, h);
    return b;
}

QScrollBar* makeScrollBar(QWidget* parent, const QString& name, int l, int t, int w, int h)
{
    auto* s = new QScrollBar(Qt::Vertical, parent);
    s->setObjectName(name);
    s->setRange(0, 255);
    s->setSingleStep(1);
    s->setPageStep(16);
    s->setValue(0);
    placeTwips(s, l, t, w, h);
    return s;
}

QString errorCaption(std::int16_t count)
{
    return count < 100 ? QString::number(count) : QStringLiteral(">99");
}
} // namespace

frmQNDTLocalScan::frmQNDTLocalScan(modQNDT& mod, QWidget* parent) : QDialog(parent), mod_(mod)
{
    setObjectName(QStringLiteral("frmQNDTLocalScan"));
    setWindowTitle(QStringLiteral("Norvel Quenta Diagnostic Tool - Local Scan"));
    setFixedSize(twips(8775), twips(10095));
    QFont small = font();
    small.setPixelSize(10);  // the device lists are dense
    setFont(small);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    Timer1 = new QTimer(this);
    Timer1->setInterval(CycleIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &frmQNDTLocalScan::Timer1_Timer);

    BuildLayout();
    kinds_[PX] = {64, PXFound.data(), PXComErr.data(), &lblPXNode, &lblPXComError, cboPXNode, lblPXConnection};
    kinds_[Dim] = {16, DimFound.data(), DimComErr.data(), &lblDimNode, &lblDimComError, cboDONode, lblDOConnection};
    kinds_[Mtr] = {8, MtrFound.data(), MtrComErr.data(), &lblMtrNode, &lblMtrComError, cboMONode, lblMOConnection};
    kinds_[RR] = {16, RRFound.data(), RRComErr.data(), &lblRRNode, &lblRRComError, cboRRNode, lblRRConnection};
    Form_Load();
}

frmQNDTLocalScan::~frmQNDTLocalScan() = default;

// ---------------------------------------------------------------- layout

void frmQNDTLocalScan::BuildLayout()
{
    cmdStop = makeButton(this, QStringLiteral("cmdStop"), QStringLiteral("Start"), 240, 120, 1335, 495);
    cmdClearTotals = makeButton(this, QStringLiteral("cmdClearTotals"), QStringLiteral("Clear Totals"), 1680, 120,
                                1335, 495);
    cmdFindLocal = makeButton(this, QStringLiteral("cmdFindLocal"), QStringLiteral("Rescan To Find Devices"), 3120,
                              120, 1335, 495);
    lblCycleCount = makeLabel(this, QStringLiteral("lblCycleCount"), QString(), colours::Cyan, 4560, 120, 2895, 255);
    lblCycleCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    frmPXDevices = makeFrame(this, "frmPXDevices", "Pallix Devices", 240, 840, 3255, 3735);
    frmDimmerDevices = makeFrame(this, "frmDimmerDevices", "Dimmer Devices", 3600, 840, 1575, 3735);
    frmMotorDevices = makeFrame(this, "frmMotorDevices", "Motor Devices", 5280, 840, 1575, 3735);
    frmRemoteRelays = makeFrame(this, "frmRemoteRelays", "Relay Devices", 6960, 840, 1575, 3735);
    frmPXStatus = makeFrame(this, "frmPXStatus", "Pallix Status", 240, 4680, 3255, 5175);
    frmDO = makeFrame(this, "frmDO", "Dimmer Control", 3600, 4680, 1575, 5175);
    frmMO = makeFrame(this, "frmMO", "Motor Control", 5280, 4680, 1575, 5175);
    frmRR = makeFrame(this, "frmRR", "Relay Control", 6960, 4680, 1575, 5175);

    // The design holds element 0 of each list array; load extends them.
    auto seed = [](std::vector<QNLabel*>& node, std::vector<QNLabel*>& err, QWidget* frame, const char* nodeName,
                   const char* errName) {
        node.push_back(makeLabel(frame, elementName(nodeName, 0), QStringLiteral("01"), colours::Grey, 480, 360, 255,
                                 195));
        err.push_back(makeLabel(frame, elementName(errName, 0), QStringLiteral(">99"), colours::Grey, 720, 360, 375,
                                195));
    };
    seed(lblPXNode, lblPXComError, frmPXDevices, "lblPXNode", "lblPXComError");
    seed(lblDimNode, lblDimComError, frmDimmerDevices, "lblDimNode", "lblDimComError");
    seed(lblMtrNode, lblMtrComError, frmMotorDevices, "lblMtrNode", "lblMtrComError");
    seed(lblRRNode, lblRRComError, frmRemoteRelays, "lblRRNode", "lblRRComError");

    BuildStationView();
    BuildDimmerView();
    BuildMotorView();
    BuildRelayView();

    connect(cmdStop, &QPushButton::clicked, this, &frmQNDTLocalScan::cmdStop_Click);
    connect(cmdClearTotals, &QPushButton::clicked, this, &frmQNDTLocalScan::cmdClearTotals_Click);
    connect(cmdFindLocal, &QPushButton::clicked, this, &frmQNDTLocalScan::cmdFindLocal_Click);
}

void frmQNDTLocalScan::BuildStationView()
{
    cboPXNode = new QComboBox(frmPXStatus);
    cboPXNode->setObjectName(QStringLiteral("cboPXNode"));
    placeTwips(cboPXNode, 120, 240, 1575, 315);
    lblPXConnection = makeLabel(frmPXStatus, QStringLiteral("lblPXConnection"), QString(), colours::LightGrey, 1800,
                                240, 1335, 315);
    const char* types[3] = {"1 - 8 Inputs", "On / Off Inputs", "Photocell"};
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(QString::fromLatin1(types[i]), frmPXStatus);
        o->setObjectName(elementName("optPXType", i));
        placeTwips(o, 120, 660 + 255 * i, 2400, 255);
        connect(o, &QRadioButton::clicked, this, [this, i] { optPXType_Click(i); });
        optPXType[std::size_t(i)] = o;
    }
    optPXType[0]->setChecked(true);

    frmOn = makeFrame(frmPXStatus, "frmOn", "1-8 Inputs", 120, 1500, 3015, 3555);
    for (int i = 0; i < 8; ++i) {
        lblOnInput[std::size_t(i)] = makeLabel(frmOn, elementName("lblOnInput", i), QString::number(i + 1),
                                               colours::Grey, 240, 300 + 390 * i, 375, 285);
        auto* c = new QCheckBox(QStringLiteral("Pilot %1").arg(i + 1), frmOn);
        c->setObjectName(elementName("chkOnPilot", i));
        c->setChecked(true);
        placeTwips(c, 780, 300 + 390 * i, 1215, 285);
        chkOnPilot[std::size_t(i)] = c;
    }
    vsPilot = makeScrollBar(frmOn, QStringLiteral("vsPilot"), 2280, 300, 255, 3015);
    connect(vsPilot, &QScrollBar::valueChanged, this, &frmQNDTLocalScan::vsPilot_Change);
    connect(vsPilot, &QScrollBar::sliderMoved, this, &frmQNDTLocalScan::vsPilot_Scroll);

    frmOnOff = makeFrame(frmPXStatus, "frmOnOff", "On/Off Inputs", 120, 1500, 3015, 3555);
    for (int k = 0; k < 4; ++k) {
        for (int side = 0; side < 2; ++side) {
            const int j = 2 * k + side;
            lblOnOffInput[std::size_t(j)] =
                makeLabel(frmOnOff, elementName("lblOnOffInput", j),
                          QStringLiteral("%1 %2").arg(k + 1).arg(side == 0 ? QStringLiteral("On") : QStringLiteral("Off")),
                          colours::Grey, 240 + 720 * side, 360 + 780 * k, 615, 285);
        }
        auto* c = new QCheckBox(QStringLiteral("Pilot %1").arg(k + 1), frmOnOff);
        c->setObjectName(elementName("chkOnOffPilot", k));
        c->setChecked(true);
        placeTwips(c, 1800, 360 + 780 * k, 1095, 285);
        chkOnOffPilot[std::size_t(k)] = c;
    }

    frmPC = makeFrame(frmPXStatus, "frmPC", "Photocell Levels", 120, 1500, 3015, 3555);
    lbl02Sec = makeLabel(frmPC, QStringLiteral("lbl02Sec"), QStringLiteral("02 Second"), colours::LightCyan, 240, 360,
                         1215, 285);
    lbl30Sec = makeLabel(frmPC, QStringLiteral("lbl30Sec"), QStringLiteral("30 Second"), colours::LightCyan, 1560,
                         360, 1215, 285);
    lbl02SecLevel = makeLabel(frmPC, QStringLiteral("lbl02SecLevel"), QString(), colours::White, 240, 720, 1215, 285);
    lbl30SecLevel = makeLabel(frmPC, QStringLiteral("lbl30SecLevel"), QString(), colours::White, 1560, 720, 1215, 285);

    connect(cboPXNode, &QComboBox::activated, this, &frmQNDTLocalScan::cboPXNode_Click);
}

void frmQNDTLocalScan::BuildPickerRow(QGroupBox* frame, QComboBox*& picker, const char* pickerName,
                                      QNLabel*& connection, const char* connectionName, void (frmQNDTLocalScan::*click)())
{
    picker = new QComboBox(frame);
    picker->setObjectName(QLatin1String(pickerName));
    placeTwips(picker, 60, 240, 1455, 315);
    connection = makeLabel(frame, QLatin1String(connectionName), QString(), colours::LightGrey, 120, 660, 1335, 315);
    connect(picker, &QComboBox::activated, this, click);
}

void frmQNDTLocalScan::BuildDimmerView()
{
    BuildPickerRow(frmDO, cboDONode, "cboDONode", lblDOConnection, "lblDOConnection", &frmQNDTLocalScan::cboDONode_Click);
    for (int j = 0; j < 4; ++j) {
        lblDO[std::size_t(j)] = new QNLabel(QString::number(j + 1), frmDO);
        lblDO[std::size_t(j)]->setObjectName(elementName("lblDO", j));
        lblDO[std::size_t(j)]->setAlignment(Qt::AlignCenter);
        placeTwips(lblDO[std::size_t(j)], 150 + 345 * j, 1140, 255, 255);
        vsDO[std::size_t(j)] = makeScrollBar(frmDO, elementName("vsDO", j), 150 + 345 * j, 1440, 255, 3540);
    }
}

void frmQNDTLocalScan::BuildMotorView()
{
    BuildPickerRow(frmMO, cboMONode, "cboMONode", lblMOConnection, "lblMOConnection", &frmQNDTLocalScan::cboMONode_Click);
    for (int i = 0; i < 8; ++i) {
        const QString caption = QStringLiteral("Out %1 %2 1Sec").arg(i / 2 + 1).arg(i % 2 ? "Neg" : "Pos");
        cmdMOCmd[std::size_t(i)] = makeButton(frmMO, elementName("cmdMOCmd", i), caption, 120, 1140 + 480 * i, 1335, 405);
        connect(cmdMOCmd[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdMOCmd_Click(i); });
    }
}

void frmQNDTLocalScan::BuildRelayView()
{
    BuildPickerRow(frmRR, cboRRNode, "cboRRNode", lblRRConnection, "lblRRConnection", &frmQNDTLocalScan::cboRRNode_Click);
    for (int k = 0; k < 4; ++k) {
        lblRRStatus[std::size_t(k)] = makeLabel(frmRR, elementName("lblRRStatus", k), QStringLiteral("Relay %1").arg(k + 1),
                                                colours::White, 120, 1140 + 960 * k, 1335, 285);
        for (int side = 0; side < 2; ++side) {
            const int i = 2 * k + side;
            cmdRRCmd[std::size_t(i)] = makeButton(frmRR, elementName("cmdRRCmd", i),
                                                  side == 0 ? QStringLiteral("Off") : QStringLiteral("On"),
                                                  120 + 720 * side, 1470 + 960 * k, 615, 405);
            connect(cmdRRCmd[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdRRCmd_Click(i); });
        }
    }
}

void frmQNDTLocalScan::BuildDeviceList(QGroupBox* frame, std::vector<QNLabel*>& node, std::vector<QNLabel*>& err,
                                       const char* nodeName, const char* errName, int slotCount, bool columns,
                                       void (frmQNDTLocalScan::*click)(int))
{
    for (int i = 0; i < slotCount; ++i) {
        if (i >= int(node.size())) {
            // New elements copy element 0, then get their own place and caption.
            node.push_back(makeLabel(frame, elementName(nodeName, i), QString(), colours::Grey, 0, 0, 255, 195));
            err.push_back(makeLabel(frame, elementName(errName, i), QString(), colours::Grey, 0, 0, 375, 195));
        }
        QNLabel* n = node[std::size_t(i)];
        QNLabel* e = err[std::size_t(i)];
        const int top = 360 + 195 * (i % 16);
        const int nodeLeft = columns ? 240 + 720 * (i / 16) : 480;
        const int errLeft = columns ? 480 + 720 * (i / 16) : 720;
        placeTwips(n, nodeLeft, top, 255, 195);
        placeTwips(e, errLeft, top, 375, 195);
        n->setText(QString::fromLatin1(Hex2(i + 1)));
        e->setText(QStringLiteral("---"));
        n->show();
        e->show();
        connect(n, &QNLabel::clicked, this, [this, click, i] { (this->*click)(i); });
    }
}

void frmQNDTLocalScan::BuildPicker(QComboBox* picker, const QString& prefix, int slotCount)
{
    picker->clear();
    picker->addItem(QStringLiteral("Select Node"));
    for (int k = 1; k <= slotCount; ++k)
        picker->addItem(prefix + QString::fromLatin1(Hex2(k)));
    SetListIndex(picker, 0);
}

void frmQNDTLocalScan::Form_Load()
{
    centreOnScreen(this);
    Scanning = false;
    BuildDeviceList(frmPXDevices, lblPXNode, lblPXComError, "lblPXNode", "lblPXComError", 64, true,
                    &frmQNDTLocalScan::lblPXNode_Click);
    BuildDeviceList(frmDimmerDevices, lblDimNode, lblDimComError, "lblDimNode", "lblDimComError", 16, false,
                    &frmQNDTLocalScan::lblDimNode_Click);
    BuildDeviceList(frmMotorDevices, lblMtrNode, lblMtrComError, "lblMtrNode", "lblMtrComError", 8, false,
                    &frmQNDTLocalScan::lblMtrNode_Click);
    BuildDeviceList(frmRemoteRelays, lblRRNode, lblRRComError, "lblRRNode", "lblRRComError", 16, false,
                    &frmQNDTLocalScan::lblRRNode_Click);
    // The three station panels share one spot.
    frmOnOff->move(frmOn->pos());
    frmPC->move(frmOn->pos());
    BuildPicker(cboPXNode, QStringLiteral("Pallix: "), 64);
    BuildPicker(cboDONode, QStringLiteral("Device: "), 16);
    BuildPicker(cboMONode, QStringLiteral("Device: "), 8);
    BuildPicker(cboRRNode, QStringLiteral("Device: "), 16);
    frmPXStatus->hide();
    frmDO->hide();
    frmMO->hide();
    frmRR->hide();
    cmdClearTotals->setEnabled(false);
}

void frmQNDTLocalScan::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Discovery starts once the window is on screen, so its probes can be seen.
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, &frmQNDTLocalScan::Form_Activate);
    }
}

// ---------------------------------------------------------------- discovery

void frmQNDTLocalScan::Form_Activate()
{
    ClearFound();
    ClearTotals();
    repaint();
    FindNodes();
}

void frmQNDTLocalScan::ClearFound()
{
    PXFound.fill(0);
    DimFound.fill(0);
    MtrFound.fill(0);
    RRFound.fill(0);
}

bool frmQNDTLocalScan::Probe(KindId kind, std::int16_t node)
{
    switch (kind) {
    case PX: return mod_.QNComPXSts(node, 255);
    case Dim: return mod_.QNComDim(node, 255, 255, 255, 255);
    case Mtr: return mod_.QNComMtr(node, 0, 0, 0, 0);
    case RR: return mod_.QNComRly(node, 0);
    }
    return false;
}

void frmQNDTLocalScan::FindNodes()
{
    for (KindId kind : {PX, Dim, Mtr, RR}) {
        Kind& k = kinds_[kind];
        for (int i = 0; i < k.count; ++i) {
            QNLabel* node = (*k.node)[std::size_t(i)];
            node->setBackColor(colours::Cyan);
            node->repaint();
            if (Probe(kind, std::int16_t(i + 1))) {
                k.found[i] = True;
                node->setBackColor(colours::White);
            } else {
                k.found[i] = 0;
                node->setBackColor(colours::Grey);
                (*k.err)[std::size_t(i)]->setBackColor(colours::Grey);
            }
            node->repaint();
        }
    }
}

void frmQNDTLocalScan::cmdFindLocal_Click()
{
    for (QComboBox* picker : {cboPXNode, cboDONode, cboMONode, cboRRNode})
        SetListIndex(picker, 0);
    FindNodes();
}

// ---------------------------------------------------------------- scan cycle

void frmQNDTLocalScan::cmdStop_Click()
{
    if (!Scanning) {
        Scanning = true;
        Timer1->start();
        cmdStop->setText(QStringLiteral("Stop"));
        cmdClearTotals->setEnabled(false);
        cmdFindLocal->setEnabled(false);
        for (QGroupBox* f : {frmPXStatus, frmDO, frmMO, frmRR})
            f->show();
        // A device left out of the scan while stopped cannot stay on view.
        for (const Kind& k : kinds_) {
            const int index = k.picker->currentIndex();
            if (index >= 1 && !k.found[index - 1])
                SetListIndex(k.picker, 0);
        }
    } else {
        Scanning = false;
        Timer1->stop();
        cmdStop->setText(QStringLiteral("Start"));
        cmdClearTotals->setEnabled(true);
        cmdFindLocal->setEnabled(true);
        for (QGroupBox* f : {frmPXStatus, frmDO, frmMO, frmRR})
            f->hide();
    }
}

void frmQNDTLocalScan::cmdClearTotals_Click()
{
    ClearTotals();
}

void frmQNDTLocalScan::Timer1_Timer()
{
    ScanNodes();
}

void frmQNDTLocalScan::ShowCycleCount()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);  // always group thousands
    lblCycleCount->setText(QStringLiteral("Cycle: ") + locale.toString(CycleCount));
}

void frmQNDTLocalScan::ClearTotals()
{
    CycleCount = 0;
    ShowCycleCount();
    for (Kind& k : kinds_) {
        for (int i = 0; i < k.count; ++i) {
            QNLabel* err = (*k.err)[std::size_t(i)];
            err->setBackColor(k.found[i] ? colours::Green : colours::Grey);
            k.comErr[i] = 0;
            err->setText(QStringLiteral("0"));
        }
    }
}

void frmQNDTLocalScan::ScanNodes()
{
    if (CycleCount >= CycleLimit)
        return;
    ++CycleCount;
    ShowCycleCount();
    for (KindId kind : {PX, Dim, Mtr, RR}) {
        const Kind& k = kinds_[kind];
        for (int i = 0; i < k.count; ++i) {
            if (!k.found[i])
                continue;
            const bool selected = k.picker->currentIndex() == i + 1;
            ShowPoll(kind, i, Poll(kind, i, selected), selected);
        }
    }
}

bool frmQNDTLocalScan::Poll(KindId kind, int slot, bool selected)
{
    const auto node = std::int16_t(slot + 1);
    switch (kind) {
    case PX: return mod_.QNComPXSts(node, selected ? PilotValue() : std::int16_t(255));
    case Dim:
        if (!selected)
            return mod_.QNComDim(node, 255, 255, 255, 255);
        return mod_.QNComDim(node, std::int16_t(255 - vsDO[0]->value()), std::int16_t(255 - vsDO[1]->value()),
                             std::int16_t(255 - vsDO[2]->value()), std::int16_t(255 - vsDO[3]->value()));
    case Mtr: {
        std::array<std::int32_t, 4> cmd {};
        if (selected)
            std::swap(cmd, PendingMOCmd);  // taken once, whatever the outcome
        return mod_.QNComMtr(node, cmd[0], cmd[1], cmd[2], cmd[3]);
    }
    case RR: {
        std::int16_t cmd = 0;
        if (selected)
            std::swap(cmd, PendingRRCmd);
        return mod_.QNComRly(node, cmd);
    }
    }
    return false;
}

void frmQNDTLocalScan::ShowPoll(KindId kind, int slot, bool ok, bool selected)
{
    const Kind& k = kinds_[kind];
    QNLabel* err = (*k.err)[std::size_t(slot)];
    std::int16_t& count = k.comErr[slot];
    if (ok) {
        err->setBackColor(count == 0 ? colours::Green : colours::Yellow);
        if (selected) {
            k.connection->setBackColor(colours::LightGreen);
            k.connection->setText(QStringLiteral("Connected"));
            if (kind == PX)
                ShowStationReply();
            else if (kind == RR)
                ShowRelayReply();
        }
    } else {
        if (count < ErrorCountLimit)
            ++count;
        err->setBackColor(colours::Red);
        if (selected) {
            k.connection->setBackColor(colours::LightRed);
            k.connection->setText(QStringLiteral("No Response"));
        }
    }
    err->setText(errorCaption(count));
}

// ---------------------------------------------------------------- views

void frmQNDTLocalScan::SetListIndex(QComboBox* picker, int index)
{
    // Setting the index from code runs the list's click handler, as a choice would.
    picker->setCurrentIndex(index);
    RunPickerClick(picker);
}

void frmQNDTLocalScan::RunPickerClick(QComboBox* picker)
{
    if (picker == cboPXNode)
        cboPXNode_Click();
    else if (picker == cboDONode)
        cboDONode_Click();
    else if (picker == cboMONode)
        cboMONode_Click();
    else
        cboRRNode_Click();
}

bool frmQNDTLocalScan::DeviceShown(KindId kind) const
{
    const Kind& k = kinds_[kind];
    const int index = k.picker->currentIndex();
    return index >= 1 && index <= k.count && k.found[index - 1];
}

void frmQNDTLocalScan::cboPXNode_Click()
{
    const bool shown = DeviceShown(PX);
    lblPXConnection->setVisible(shown);
    for (QRadioButton* o : optPXType)
        o->setVisible(shown);
    if (!shown) {
        frmOn->hide();
        frmOnOff->hide();
        frmPC->hide();
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (optPXType[std::size_t(i)]->isChecked())
            optPXType_Click(i);
}

void frmQNDTLocalScan::cboDONode_Click()
{
    const bool shown = DeviceShown(Dim);
    lblDOConnection->setVisible(shown);
    for (int j = 0; j < 4; ++j) {
        lblDO[std::size_t(j)]->setVisible(shown);
        vsDO[std::size_t(j)]->setVisible(shown);
    }
}

void frmQNDTLocalScan::cboMONode_Click()
{
    const bool shown = DeviceShown(Mtr);
    lblMOConnection->setVisible(shown);
    for (QPushButton* b : cmdMOCmd)
        b->setVisible(shown);
}

void frmQNDTLocalScan::cboRRNode_Click()
{
    const bool shown = DeviceShown(RR);
    lblRRConnection->setVisible(shown);
    for (QNLabel* l : lblRRStatus)
        l->setVisible(shown);
    for (QPushButton* b : cmdRRCmd)
        b->setVisible(shown);
}

void frmQNDTLocalScan::optPXType_Click(int Index)
{
    optPXType[std::size_t(Index)]->setChecked(true);
    frmOn->setVisible(Index == 0);
    frmOnOff->setVisible(Index == 1);
    frmPC->setVisible(Index == 2);
}

void frmQNDTLocalScan::vsPilot_Change()
{
    const int v = 255 - vsPilot->value();
    for (int j = 0; j < 8; ++j)
        chkOnPilot[std::size_t(j)]->setChecked((v >> j) & 1);
}

void frmQNDTLocalScan::vsPilot_Scroll()
{
    vsPilot_Change();
}

void frmQNDTLocalScan::cmdMOCmd_Click(int Index)
{
    PendingMOCmd[std::size_t(Index / 2)] = Index % 2 == 0 ? MotorPos1Sec : MotorNeg1Sec;
}

void frmQNDTLocalScan::cmdRRCmd_Click(int Index)
{
    PendingRRCmd = std::int16_t(1 << Index);
}

void frmQNDTLocalScan::NodeLabelClick(KindId kind, int Index)
{
    Kind& k = kinds_[kind];
    if (Index < 0 || Index >= k.count)
        return;
    if (Timer1->isActive()) {
        if (k.found[Index])
            SetListIndex(k.picker, Index + 1);
        return;
    }
    // While stopped a click adds a device to the scan or leaves it out.
    QNLabel* node = (*k.node)[std::size_t(Index)];
    k.found[Index] = k.found[Index] ? 0 : True;
    node->setBackColor(k.found[Index] ? colours::White : colours::Grey);
    node->setForeColor(colours::Black);
}

void frmQNDTLocalScan::lblPXNode_Click(int Index) { NodeLabelClick(PX, Index); }
void frmQNDTLocalScan::lblDimNode_Click(int Index) { NodeLabelClick(Dim, Index); }
void frmQNDTLocalScan::lblMtrNode_Click(int Index) { NodeLabelClick(Mtr, Index); }
void frmQNDTLocalScan::lblRRNode_Click(int Index) { NodeLabelClick(RR, Index); }

std::int16_t frmQNDTLocalScan::PilotValue() const
{
    int value = 0;
    if (optPXType[0]->isChecked()) {
        for (int j = 0; j < 8; ++j)
            if (chkOnPilot[std::size_t(j)]->isChecked())
                value += 1 << j;
    } else {
        for (int j = 0; j < 4; ++j)
            if (chkOnOffPilot[std::size_t(j)]->isChecked())
                value += 1 << j;
    }
    return std::int16_t(value);
}

void frmQNDTLocalScan::ShowStationReply()
{
    for (int j = 0; j < 8; ++j) {
        const QColor c = (mod_.PXInputs >> j) & 1 ? colours::White : colours::Grey;
        lblOnInput[std::size_t(j)]->setBackColor(c);
        lblOnOffInput[std::size_t(j)]->setBackColor(c);
    }
    lbl02SecLevel->setText(QString::number(mod_.PXLevel02) + QStringLiteral("/255"));
    lbl30SecLevel->setText(QString::number(mod_.PXLevel30) + QStringLiteral("/255"));
}

void frmQNDTLocalScan::ShowRelayReply()
{
    for (int j = 0; j < 4; ++j) {
        QNLabel* l = lblRRStatus[std::size_t(j)];
        const bool on = (mod_.RlySts >> j) & 1;
        l->setText(QStringLiteral("Relay %1 %2").arg(j + 1).arg(on ? QStringLiteral("On") : QStringLiteral("Off")));
        l->setBackColor(on ? colours::White : colours::Black);
        l->setForeColor(on ? colours::Black : colours::White);
    }
}

} // namespace qndt
