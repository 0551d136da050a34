#pragma once

#include "stationwindow.h"

namespace qndt {

// Tests and configures a G3 station at any address 00 to FE: finds it,
// polls it every 50 ms with the one or two further addresses its type
// occupies, draws its face on a seven-row grid, drives its pilots and status
// lamp, shows its type and revision and writes a new type in two frames.
class frmQNDTPXG3TestCnf : public StationTestWindow {
    Q_OBJECT
public:
    frmQNDTPXG3TestCnf(modQNDT& mod, Dialogs& dialogs, QWidget* parent = nullptr, PortName port = {});

    void Form_MouseDown(int Button, int Shift, int X, int Y) override;
    void cmdPXPrg_Click() override;
    void cmdFind_Click();
    void ScanPX() override;
    void ShowCnf() override;
    void ShowSts() override;
    // Places button Index on the grid from Row over Size rows; a half-width
    // button (LeftHalf or RightHalf not 0) has no pilot.
    void ButtonSet(int Index, int Size, int Row, int LeftHalf, int RightHalf);

    static constexpr int ButtonCount = 8;
    static constexpr int StatusLamp = 7;  // pilot 7: the lamp at the top of the face

    QComboBox* cboPXAdd = nullptr;
    QPushButton* cmdFind = nullptr;
    QNLabel* lblDev2Add = nullptr;
    QNLabel* lblDev3Add = nullptr;
    std::vector<QNLabel*> lblDev2;
    std::vector<QNLabel*> lblDev3;
    QNLabel* lblStatus = nullptr;

    // Whether the type read in the last poll occupies address + 1, + 2.
    bool Dev2Used = false;
    bool Dev3Used = false;

private:
    void Form_Load();
    std::int16_t Address() const;
    void ShowNeighbour(std::int16_t node, const std::vector<QNLabel*>& inputs);
    // Find PX's search, address 00 upward: true when it ran to the end
    // without an answer; stop is asked before each address.
    bool SearchNodes(const std::function<bool()>& stop);
};

} // namespace qndt
