#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace qndt {

// Frames heard in capture mode, kept for the whole run so a monitor opened
// again first shows what was captured before.
class RxCapture {
public:
    static constexpr int RingSlots = 50;

    // One receive event's worth of text (normally a single character).
    void take(const QByteArray& text)
    {
        if (text == "[") {
            RxIndex = static_cast<std::int16_t>((RxIndex + 1) % RingSlots);
            RxRing[static_cast<std::size_t>(RxIndex)] = RxFrame;
            RxFrame = "[";
        } else {
            RxFrame += text;
        }
    }

    QByteArray RxFrame;
    std::array<QByteArray, RingSlots + 1> RxRing {};  // slot 50 is never written
    std::int16_t RxIndex = 0;
};

} // namespace qndt
