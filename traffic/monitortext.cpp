/*
 * Joins every ring slot's text, "\r\n" between each, starting at slot RxIndex and wrapping around.
 */
#include "monitortext.h"

namespace qndt {

QByteArray MonitorText(const RxCapture& rx)
{
    QByteArray text;
    for (int k = 0; k < RxCapture::RingSlots; ++k) {
        if (k > 0)
            text += "\r\n";
        text += rx.RxRing[std::size_t((rx.RxIndex + k) % RxCapture::RingSlots)];
    }
    return text;
}

} // namespace qndt
