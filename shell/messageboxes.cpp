#include "messageboxes.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

namespace qndt {

namespace {
// Lines text takes when wrapped at width pixels in metrics.
int wrappedLines(const QFontMetrics& metrics, const QString& text, int width)
{
    int lines = 0;
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n')) {
        const QRect need = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, line);
        lines += std::max(1, need.height() / std::max(1, metrics.lineSpacing()));
    }
    return lines;
}

// Widens label, if need be, until its text takes at most MaxLines lines
// (fewer when it has more lines of its own), within most of the screen.
void keepToFewLines(QLabel* label)
{
    constexpr int MaxLines = 3;
    if (!label || label->text().isEmpty())
        return;
    const QFontMetrics metrics = label->fontMetrics();
    const QScreen* screen = label->screen();
    const int widest = screen ? screen->availableGeometry().width() * 3 / 4 : 1000;
    const int own = int(label->text().count(QLatin1Char('\n'))) + 1;
    int width = std::min(widest, 300);
    while (width < widest && wrappedLines(metrics, label->text(), width) > std::max(MaxLines, own))
        width += 10;
    label->setMinimumWidth(width);
}
} // namespace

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
    // A long reason or refusal reads on a few wide lines, not a tall column.
    keepToFewLines(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    keepToFewLines(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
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
