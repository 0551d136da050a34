/*
 * Constructors for the two test-and-configure dialogs. Each one names itself, sets its caption and
 * a fixed client size, paints the grey background and centres itself on screen. Neither builds any
 * controls.
 */
#include "stationwindows.h"

#include "modQNDT.h"
#include "widgets.h"

namespace qndt {

namespace {
const QColor WindowBack {224, 224, 224};

// Without autoFillBackground, the palette's Window colour would not be painted behind a plain
// widget.
void setBackground(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, WindowBack);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
} // namespace

frmQNDTPXTestCnf::frmQNDTPXTestCnf(modQNDT& mod, QWidget* parent) : QDialog(parent), mod_(mod)
{
    setObjectName(QStringLiteral("frmQNDTPXTestCnf"));
    setWindowTitle(QStringLiteral("Pallix Test / Configure"));
    setFixedSize(305, 417);
    setBackground(this);
    centreOnScreen(this);
}

frmQNDTPXG3TestCnf::frmQNDTPXG3TestCnf(modQNDT& mod, QWidget* parent) : QDialog(parent), mod_(mod)
{
    setObjectName(QStringLiteral("frmQNDTPXG3TestCnf"));
    setWindowTitle(QStringLiteral("Pallix G3 Test / Configure"));
    setFixedSize(305, 401);
    setBackground(this);
    centreOnScreen(this);
}

} // namespace qndt
