#pragma once

#include "stationwindow.h"

namespace qndt {

// Tests and configures one standard station set to address 00: polls it
// every 50 ms, draws its face (up to six buttons in a column, a pilot beside
// each), drives its pilots from clicks or as an echo of its inputs, shows its
// type and revision and writes a new type.
class frmQNDTPXTestCnf : public StationTestWindow {
    Q_OBJECT
public:
    frmQNDTPXTestCnf(modQNDT& mod, Dialogs& dialogs, QWidget* parent = nullptr, PortName port = {});

    void Form_MouseDown(int Button, int Shift, int X, int Y) override;
    void cmdPXPrg_Click() override;
    void ScanPX() override;
    void ShowCnf() override;
    void ShowSts() override;

    static constexpr int PilotCount = 6;

    QNLabel* lblDimVal = nullptr;
    QNLabel* lblStstus = nullptr;

private:
    void Form_Load();

    // Whether station 00 answered the last status poll: the configuration
    // frame is never answered, so this is all the window knows of it.
    bool lastPollAnswered_ = true;
};

} // namespace qndt
