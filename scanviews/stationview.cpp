/*
 * Builds the shared station view's controls inside a caller's frame and keeps them in step. The
 * three type options choose which of the three input panels shows, and the pilot scroll bar sets
 * the eight pilot boxes from its value. Poll results colour the input labels and fill the level
 * labels. BuildStationView must run before any other method, since every other method dereferences
 * the control pointers it fills. StackInputViews then puts the three panels on one spot, and
 * ShowStationDetail hides or shows the detail controls as the picker's choice changes.
 */
#include "stationview.h"

#include "widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QScrollBar>

namespace qndt {

namespace {
// Moves a row's first place down k steps, in the place's own units; for example top 100, step 240
// and k 2 give top 580.
Place down(Place r, int step, int k)
{
    r.top += step * k;
    return r;
}

// The input panels' first rows stand close under their tops: the border
// runs through the middle of the caption, as on the system the layout was
// drawn for, so the caption and the rows both stay clear of it.
void captionOnTheBorder(QGroupBox* frame)
{
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
}
} // namespace

void StationView::BuildStationView(QGroupBox* frame, const StationViewGeometry& g, QObject* context)
{
    cboPXNode = MakeList(frame, QStringLiteral("cboPXNode"), g.picker);
    lblPXConnection = MakeLabel(frame, QStringLiteral("lblPXConnection"), QString(), colours::LightGrey, g.connection);

    const char* types[3] = {"1 - 8 Inputs", "On / Off Inputs", "Photocell"};
    for (int i = 0; i < 3; ++i) {
        // Each lambda holds its own copy of i, so button 1 always reports index 1 to
        // optPXType_Click.
        auto* o = Named(new QRadioButton(QString::fromLatin1(types[i]), frame), elementName("optPXType", i),
                        down(g.option0, g.optionStep, i));
        QObject::connect(o, &QRadioButton::clicked, context, [this, i] { optPXType_Click(i); });
        optPXType[std::size_t(i)] = o;
    }
    // The first type starts chosen; the three buttons share frame as parent, so Qt keeps only one
    // of them checked at a time.
    optPXType[0]->setChecked(true);

    frmOn = MakeFrame(frame, QStringLiteral("frmOn"), QStringLiteral("1-8 Inputs"), g.frmOn);
    for (int k = 0; k < 8; ++k) {
        lblOnInput[std::size_t(k)] = MakeLabel(frmOn, elementName("lblOnInput", k), QString::number(k + 1),
                                               colours::Grey, down(g.onInput0, g.onStep, k));
        chkOnPilot[std::size_t(k)] = MakeCheckBox(frmOn, elementName("chkOnPilot", k),
                                                  QStringLiteral("Pilot %1").arg(k + 1), down(g.onPilot0, g.onStep, k));
    }
    vsPilot = MakeScrollBar(frmOn, QStringLiteral("vsPilot"), g.vsPilot);
    QObject::connect(vsPilot, &QScrollBar::valueChanged, context, [this] { vsPilot_Change(); });
    QObject::connect(vsPilot, &QScrollBar::sliderMoved, context, [this] { vsPilot_Scroll(); });

    frmOnOff = MakeFrame(frame, QStringLiteral("frmOnOff"), QStringLiteral("On/Off Inputs"), g.frmOnOff);
    for (int m = 0; m < 4; ++m) {
        // Labels alternate on and off: index 2m is pair m+1's On label and 2m+1 its Off label, so
        // pair 2 uses indices 2 and 3; ShowStationReply colours them in this same bit order.
        lblOnOffInput[std::size_t(2 * m)] = MakeLabel(frmOnOff, elementName("lblOnOffInput", 2 * m),
                                                      QStringLiteral("%1 On").arg(m + 1), colours::Grey,
                                                      down(g.onOffOn0, g.onOffStep, m));
        lblOnOffInput[std::size_t(2 * m + 1)] = MakeLabel(frmOnOff, elementName("lblOnOffInput", 2 * m + 1),
                                                          QStringLiteral("%1 Off").arg(m + 1), colours::Grey,
                                                          down(g.onOffOff0, g.onOffStep, m));
        chkOnOffPilot[std::size_t(m)] = MakeCheckBox(frmOnOff, elementName("chkOnOffPilot", m),
                                                     QStringLiteral("Pilot %1").arg(m + 1),
                                                     down(g.onOffPilot0, g.onOffStep, m));
    }

    frmPC = MakeFrame(frame, QStringLiteral("frmPC"), QStringLiteral("Photocell Levels"), g.frmPC);
    lbl02Sec = MakeLabel(frmPC, QStringLiteral("lbl02Sec"), QStringLiteral("02 Second"), colours::LightCyan, g.lbl02Sec);
    lbl30Sec = MakeLabel(frmPC, QStringLiteral("lbl30Sec"), QStringLiteral("30 Second"), colours::LightCyan, g.lbl30Sec);
    lbl02SecLevel = MakeLabel(frmPC, QStringLiteral("lbl02SecLevel"), QString(), colours::White, g.lbl02SecLevel);
    lbl30SecLevel = MakeLabel(frmPC, QStringLiteral("lbl30SecLevel"), QString(), colours::White, g.lbl30SecLevel);

    for (QGroupBox* panel : {frmOn, frmOnOff, frmPC})
        captionOnTheBorder(panel);

    QObject::connect(cboPXNode, &QComboBox::activated, context, [this] { cboPXNode_Click(); });
}

void StationView::StackInputViews()
{
    frmOnOff->move(frmOn->pos());
    frmPC->move(frmOn->pos());
}

void StationView::ShowStationDetail(bool shown)
{
    lblPXConnection->setVisible(shown);
    for (QRadioButton* o : optPXType)
        o->setVisible(shown);
    if (!shown) {
        frmOn->hide();
        frmOnOff->hide();
        frmPC->hide();
        return;
    }
    // Replays the click for the checked type so that only its panel shows again after the panels
    // were hidden.
    for (int i = 0; i < 3; ++i)
        if (optPXType[std::size_t(i)]->isChecked())
            optPXType_Click(i);
}

void StationView::optPXType_Click(int Index)
{
    optPXType[std::size_t(Index)]->setChecked(true);
    frmOn->setVisible(Index == 0);
    frmOnOff->setVisible(Index == 1);
    frmPC->setVisible(Index == 2);
}

void StationView::vsPilot_Change()
{
    // The top of the bar, value 0, ticks all eight boxes; box k follows bit k of 255 minus the
    // value, so value 250 gives 5 and ticks Pilot 1 and Pilot 3.
    const int v = 255 - vsPilot->value();
    for (int k = 0; k < 8; ++k)
        chkOnPilot[std::size_t(k)]->setChecked((v >> k) & 1);
}

void StationView::vsPilot_Scroll()
{
    vsPilot_Change();
}

std::int16_t StationView::PilotValue() const
{
    int value = 0;
    // Adds bit k for each ticked box k, so Pilots 1 and 3 give 5; the on/off boxes are read for
    // both the on/off and the photocell types, so the result is at most 255 or 15.
    if (optPXType[0]->isChecked()) {
        for (int k = 0; k < 8; ++k)
            if (chkOnPilot[std::size_t(k)]->isChecked())
                value += 1 << k;
    } else {
        for (int k = 0; k < 4; ++k)
            if (chkOnOffPilot[std::size_t(k)]->isChecked())
                value += 1 << k;
    }
    return std::int16_t(value);
}

void StationView::ShowStationReply(int inputs, int level02, int level30)
{
    // Bit k of inputs colours input k+1 on the eight-input panel and label k on the on/off panel,
    // white when set and grey when clear.
    for (int k = 0; k < 8; ++k) {
        const QColor& c = (inputs >> k) & 1 ? colours::White : colours::Grey;
        lblOnInput[std::size_t(k)]->setBackColor(c);
        lblOnOffInput[std::size_t(k)]->setBackColor(c);
    }
    // Levels show against a full scale of 255, so 128 reads as 128/255; the value is shown as
    // given.
    lbl02SecLevel->setText(QString::number(level02) + QStringLiteral("/255"));
    lbl30SecLevel->setText(QString::number(level30) + QStringLiteral("/255"));
}

void StationView::ShowStationUnknown()
{
    for (std::size_t k = 0; k < 8; ++k) {
        ShowUnknown(lblOnInput[k]);
        ShowUnknown(lblOnOffInput[k]);
    }
    // The level text stays empty until a reply arrives.
    lbl02SecLevel->setText(QString());
    lbl30SecLevel->setText(QString());
    ShowConnectionUnknown(lblPXConnection);
}

} // namespace qndt
