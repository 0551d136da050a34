#pragma once

// The "Pallix Status" view both scan windows share: a station picker, the
// connection label, three input views stacked on one spot (eight inputs with
// their pilots and a scroll bar, four on/off pairs, photocell levels).

#include "scanlabels.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QObject;
class QRadioButton;
class QScrollBar;

namespace qndt {

class QNLabel;

// Where each control of the view goes, in twips inside its frame. Rows of
// labels and boxes are given by their first element and a step down.
struct StationViewGeometry {
    Place picker, connection;
    Place option0;
    int optionStep;
    Place frmOn, onInput0, onPilot0;
    int onStep;
    Place vsPilot;
    Place frmOnOff, onOffOn0, onOffOff0, onOffPilot0;
    int onOffStep;
    Place frmPC, lbl02Sec, lbl30Sec, lbl02SecLevel, lbl30SecLevel;
};

class StationView {
public:
    virtual ~StationView() = default;

    // Handlers; the picker's belongs to the window, which knows what is found.
    virtual void cboPXNode_Click() = 0;
    void optPXType_Click(int Index);
    void vsPilot_Change();
    void vsPilot_Scroll();

    QComboBox* cboPXNode = nullptr;
    QNLabel* lblPXConnection = nullptr;
    std::array<QRadioButton*, 3> optPXType {};
    QGroupBox* frmOn = nullptr;
    std::array<QNLabel*, 8> lblOnInput {};
    std::array<QCheckBox*, 8> chkOnPilot {};
    QScrollBar* vsPilot = nullptr;
    QGroupBox* frmOnOff = nullptr;
    std::array<QNLabel*, 8> lblOnOffInput {};
    std::array<QCheckBox*, 4> chkOnOffPilot {};
    QGroupBox* frmPC = nullptr;
    QNLabel* lbl02Sec = nullptr;
    QNLabel* lbl30Sec = nullptr;
    QNLabel* lbl02SecLevel = nullptr;
    QNLabel* lbl30SecLevel = nullptr;

protected:
    // Builds the controls in frame; context owns the connections.
    void BuildStationView(QGroupBox* frame, const StationViewGeometry& g, QObject* context);
    // The three input views share one spot.
    void StackInputViews();
    // Picker click: the detail controls follow whether a station in the scan is chosen.
    void ShowStationDetail(bool shown);
    // Pilot pattern for the station on view: eight boxes, or the four on/off boxes.
    std::int16_t PilotValue() const;
    // After a good poll of the station on view.
    void ShowStationReply(int inputs, int level02, int level30);
    // Another station put on view: its inputs, levels and connection are
    // unknown until its first reply.
    void ShowStationUnknown();
};

} // namespace qndt
