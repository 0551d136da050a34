#pragma once

#include <QDialog>

namespace qndt {

class modQNDT;

// Network scan window. Its grids and scan cycle are still to come; for now it
// opens behind the bus-idle check with its caption and size.
class frmQNDTNetworkScan : public QDialog {
    Q_OBJECT
public:
    explicit frmQNDTNetworkScan(modQNDT& mod, QWidget* parent = nullptr);

private:
    modQNDT& mod_;
};

} // namespace qndt
