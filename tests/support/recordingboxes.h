#pragma once

#include "messageboxes.h"

#include <vector>

namespace qndt::test {

// Records every message box and answers as told, without showing anything.
class RecordingBoxes final : public MessageBoxes {
public:
    struct Shown {
        Icon icon;
        Buttons buttons;
        QString title;
        QString text;
        QString details;
    };
    std::vector<Shown> shown;
    Answer answer = Answer::Yes;
    // Runs while the box is "open", as the technician reads it.
    std::function<void()> onShow;

protected:
    Answer ask(QWidget*, Icon icon, Buttons buttons, const QString& title, const QString& text,
               const QString& details) override
    {
        shown.push_back({icon, buttons, title, text, details});
        if (onShow)
            onShow();
        return buttons == Buttons::YesNo ? answer : Answer::Ok;
    }
};

} // namespace qndt::test
