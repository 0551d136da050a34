#include "messageboxes.h"

#include <QMessageBox>

namespace qndt {

MessageBoxes::Answer QtMessageBoxes::ask(QWidget* parent, Icon icon, Buttons buttons, const QString& title,
                                         const QString& text, const QString& details)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    // Shown at once below the message: a reason behind a button goes unread.
    box.setInformativeText(details);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

void TellPortLost(MessageBoxes& boxes, QWidget* over, const QString& port)
{
    const QString which = port.isEmpty() ? QStringLiteral("The Port") : QStringLiteral("Port ") + port;
    boxes.show(over, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok, QStringLiteral("Port Error"),
               which + QStringLiteral(" Was Lost.\r\nReconnect It And Start Again From The Main Window."));
}

} // namespace qndt
