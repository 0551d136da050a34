// The receive capture fed whatever a bus can send, one receive event at a
// time, against a plain model of its rule; and the monitor text built from it.
#include "fuzzinput.h"
#include "monitortext.h"
#include "rxcapture.h"

#include <array>
#include <vector>

using namespace qndt;
using namespace qndt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    // Capture mode reads one character per event; a read of several (which
    // the tool never does) must not break the ring either.
    const bool chunked = in.byte() & 1;

    RxCapture rx;
    std::vector<QByteArray> stored;  // every entry the ring was given, in order
    QByteArray assembling;
    while (!in.done()) {
        const QByteArray text = chunked ? in.bytes(in.byte() % 8) : in.bytes(1);
        rx.take(text);
        if (text == "[") {
            stored.push_back(assembling);
            assembling = "[";
        } else {
            assembling += text;
        }
    }

    FUZZ_CHECK(rx.RxFrame == assembling, rx.RxFrame);
    FUZZ_CHECK(rx.RxIndex == std::int16_t(stored.size() % RxCapture::RingSlots), QByteArray::number(rx.RxIndex));
    FUZZ_CHECK(rx.RxRing[RxCapture::RingSlots].isEmpty(), rx.RxRing[RxCapture::RingSlots]);
    // Entry j went to slot (j + 1) mod 50; a slot holds the last entry it was given.
    std::array<QByteArray, RxCapture::RingSlots> expected {};
    for (std::size_t j = 0; j < stored.size(); ++j)
        expected[(j + 1) % RxCapture::RingSlots] = stored[j];
    for (std::size_t slot = 0; slot < expected.size(); ++slot)
        FUZZ_CHECK(rx.RxRing[slot] == expected[slot], QByteArray::number(qulonglong(slot)));

    // Fifty lines, newest first, then oldest to second newest.
    const QByteArray text = MonitorText(rx);
    qsizetype length = 2 * (RxCapture::RingSlots - 1);
    for (int k = 0; k < RxCapture::RingSlots; ++k)
        length += rx.RxRing[std::size_t(k)].size();
    FUZZ_CHECK(text.size() == length, text);
    FUZZ_CHECK(text.startsWith(rx.RxRing[std::size_t(rx.RxIndex)]), text);
    FUZZ_CHECK(text.endsWith(rx.RxRing[std::size_t((rx.RxIndex + RxCapture::RingSlots - 1) % RxCapture::RingSlots)]),
               text);
    return 0;
}
