#pragma once

#include "dialogs.h"
#include "messageboxes.h"
#include "shapes.h"

#include <QColor>
#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimer;

namespace qndt {

class modQNDT;
class QNLabel;

namespace stationcolours {
inline const QColor Back {224, 224, 224};
inline const QColor Notes {255, 255, 128};
inline const QColor ButtonActive {255, 255, 0};
inline const QColor ButtonInactive {64, 64, 0};
} // namespace stationcolours

// What the two station test windows share: a station face of button and
// pilot shapes, the echo box, the type list with its configure button, the
// 50 ms poll and the configuration dialogue. Each window adds its own
// controls, its poll and its face placement.
class StationTestWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 50;
    // Before and after a configuration the bus is left quiet this long.
    static constexpr int ConfigurationPauseMs = 500;
    // The port the station is reached through ("COM3"), for messages.
    using PortName = std::function<QString()>;

    // Handlers, named as the windows' design names them.
    void Timer1_Timer();
    // X and Y in pixels of the client area; Button 1 left, 2 right, 4 middle.
    virtual void Form_MouseDown(int Button, int Shift, int X, int Y) = 0;
    virtual void cmdPXPrg_Click() = 0;
    virtual void ScanPX() = 0;
    virtual void ShowCnf() = 0;
    virtual void ShowSts() = 0;

    // Controls both windows have.
    QNLabel* lblNotes = nullptr;
    QNShape* Shape1 = nullptr;
    std::vector<QNShape*> shpPXButton;
    std::vector<QNShape*> shpPXPilot;
    QCheckBox* chkEchoPilots = nullptr;
    QComboBox* cboPXTypeSelect = nullptr;
    QPushButton* cmdPXPrg = nullptr;
    QTimer* Timer1 = nullptr;

    // Window state.
    std::array<std::int16_t, 8> PilotOn {};  // wanted pilot states
    std::int16_t CurType = 0;                // type last read from the station
    std::int16_t ShownType = 0;              // type whose face is on screen

protected:
    StationTestWindow(modQNDT& mod, Dialogs& dialogs, QWidget* parent, PortName port, const char* name,
                      const QString& caption, int clientWidth, int clientHeight);

    void mousePressEvent(QMouseEvent* event) override;

    // A shape of the station face, placed in pixels of the client area
    // (the other controls come from the shell's builders, with Pixels()).
    QNShape* AddShape(const QString& name, QNShape::Kind kind, const QColor& fill, int l, int t, int w, int h);
    void AddEchoBox(int top);
    // The type list and its configure button on one row.
    void AddConfigureRow(int top);
    void FillList(QComboBox* list, const QStringList& entries);

    bool EchoChecked() const;
    // Sum of 2^i over the first count pilots wanted on.
    std::int16_t PilotPattern(int count) const;
    // True when (X, Y) lies within the shape's rectangle, every edge included.
    static bool Hit(const QNShape* shape, int X, int Y);

    // A command on a lost port sends nothing: true, after saying why.
    bool RefusedOnLostPort();

    // The configuration dialogue: the prompt, then, with the poll stopped,
    // the pauses around send(), then the closing box send() describes. A
    // port lost on the way ends it there, without a closing box: the main
    // window says what happened.
    struct ClosingBox {
        MessageBoxes::Icon icon;
        QString title;
        QString text;
    };
    void RunConfiguration(const std::function<ClosingBox()>& send);

    modQNDT& mod_;
    Dialogs& dialogs_;
    PortName port_;
};

} // namespace qndt
