#pragma once

// The demonstration installation's device bus behind a character line (a
// pseudo-terminal's far end), answering in real time: frames in, replies
// out. Only the device bus is there, as a pseudo-terminal carries no DTR.
#include "clock.h"
#include "demo.h"
#include "siminstallation.h"
#include "simlink.h"

#include <functional>
#include <string>

namespace qndt::test {

class SimLine {
public:
    explicit SimLine(Clock& clock) : bus_(clock, inst_)
    {
        sim::buildDemonstration(inst_);
        bus_.setDtr(false);
        bus_.open();
    }
    // Called with each whole frame ("[...]") the line brings.
    std::function<void(const std::string&)> onFrame;

    // Takes what the line brought; what the installation has said meanwhile.
    std::string exchange(const std::string& fromLine)
    {
        for (char c : fromLine) {
            if (c == '[')
                frame_.clear();
            frame_ += c;
            if (c == ']') {
                bus_.write(QByteArray::fromStdString(frame_));
                if (onFrame)
                    onFrame(frame_);
                frame_.clear();
            }
        }
        return bus_.waitingCount() > 0 ? bus_.read().toStdString() : std::string();
    }

private:
    sim::SimInstallation inst_;
    sim::SimLink bus_;
    std::string frame_;
};

} // namespace qndt::test
