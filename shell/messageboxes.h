#pragma once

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
    // details: more beneath the text, such as the system's reason for a
    // failure; the text stays the box's message as it is.
    virtual Answer show(QWidget* parent, Icon icon, Buttons buttons, const QString& title,
                        const QString& text, const QString& details = QString()) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
public:
    Answer show(QWidget* parent, Icon icon, Buttons buttons, const QString& title,
                const QString& text, const QString& details = QString()) override;
};

} // namespace qndt
