#pragma once

#include "simdevices.h"

namespace qndt::test {

// Answers every frame on its bus with a fixed text: replies the real device
// models would never send.
class ScriptedDevice final : public sim::SimDevice {
public:
    ScriptedDevice(BusChannel bus, QByteArray reply) : SimDevice(bus), reply(std::move(reply)) {}
    QByteArray reply;

protected:
    std::optional<Answer> answer(const QByteArray&) override { return Answer {reply, Dialect::Device}; }
};

} // namespace qndt::test
