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
    Answer show(QWidget*, Icon icon, Buttons buttons, const QString& title, const QString& text,
                const QString& details = QString()) override
    {
        shown.push_back({icon, buttons, title, text, details});
        if (onShow)
            onShow();
        return buttons == Buttons::YesNo ? answer : Answer::Ok;
    }
    std::vector<Shown> shown;
    Answer answer = Answer::Yes;
    std::function<void()> onShow;
};

} // namespace qndt::test
