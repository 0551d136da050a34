#include "frmQNDTNetworkScan.h"

#include "modQNDT.h"
#include "widgets.h"

namespace qndt {

frmQNDTNetworkScan::frmQNDTNetworkScan(modQNDT& mod, QWidget* parent) : QDialog(parent), mod_(mod)
{
    setObjectName(QStringLiteral("frmQNDTNetworkScan"));
    setWindowTitle(QStringLiteral("Norvel Quenta Diagnostic Tool - Network Scan"));
    setFixedSize(twips(10695), twips(10695));
    centreOnScreen(this);
}

} // namespace qndt
