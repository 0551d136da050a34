#pragma once

#include "heldticks.h"

#include <QString>

class QWidget;

namespace qndt {

// Every message box the tool shows goes through here, so tests can answer them.
class MessageBoxes {
public:
    enum class Icon { None, Critical, Question, Information, Warning };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBoxes() = default;
    // Shows the box and waits for the technician; no window's timer ticks
    // meanwhile. details: more beneath the text, such as the system's reason
    // for a failure; the text stays the box's message as it is.
    Answer show(QWidget* parent, Icon icon, Buttons buttons, const QString& title, const QString& text,
                const QString& details = QString())
    {
        const BoxOpen open;
        return ask(parent, icon, buttons, title, text, details);
    }

protected:
    virtual Answer ask(QWidget* parent, Icon icon, Buttons buttons, const QString& title, const QString& text,
                       const QString& details) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
protected:
    Answer ask(QWidget* parent, Icon icon, Buttons buttons, const QString& title, const QString& text,
               const QString& details) override;
};

// The port went away under the open tool ("COM3"; empty when unknown): says
// so in one critical box over the window.
void TellPortLost(MessageBoxes& boxes, QWidget* over, const QString& port);

} // namespace qndt
