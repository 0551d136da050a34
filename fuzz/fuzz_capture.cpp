// The receive capture fed whatever a bus can send, one receive event at a
// time, on either bus and at any moments, against a plain model of its rule
// (a frame keeps its first 401 characters and ends where the bus changes);
// its kept history; and the monitor text built from it.
#include "fuzzinput.h"
#include "monitortext.h"
#include "rxcapture.h"

#include <array>
#include <vector>

using namespace qndt;
using namespace qndt::fuzz;

namespace {
struct Entry {
    QByteArray text;
    std::int64_t dropped = 0;
    BusChannel bus = BusChannel::Blue;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    // Capture mode reads one character per event; a read of several (which
    // the tool never does) must not break the ring either.
    const std::uint8_t how = in.byte();
    const bool chunked = how & 1;
    const bool history = how & 2;

    RxCapture rx;
    if (history)
        rx.beginHistory();
    std::size_t completed = 0;
    rx.onFrame = [&](const RxRecord&) { ++completed; };
    std::vector<Entry> stored;  // every entry the ring was given, in order
    Entry assembling;
    bool started = false;  // a character has begun the entry being assembled
    std::int64_t nowMs = 0;
    BusChannel bus = BusChannel::Blue;
    while (!in.done()) {
        const std::uint8_t control = in.byte();
        nowMs += control >> 2;
        if (control & 2)
            bus = bus == BusChannel::Blue ? BusChannel::Brown : BusChannel::Blue;
        const QByteArray text = chunked ? in.bytes(in.byte() % 8) : in.bytes(1);
        rx.take(text, nowMs, bus);
        // A character from another bus ends the entry being assembled.
        if (!text.isEmpty() && started && bus != assembling.bus) {
            stored.push_back(assembling);
            assembling = {};
            started = false;
        }
        if (text == "[") {
            // The empty text before a first "[" is stored only at the very first.
            if (started || stored.empty())
                stored.push_back(assembling);
            assembling = {"[", 0, bus};
            started = true;
        } else if (!text.isEmpty()) {
            if (!started)
                assembling.bus = bus;  // an entry starts with its first character
            started = true;
            const qsizetype room = RxCapture::MaxFrameChars - assembling.text.size();
            assembling.text += text.left(room);
            assembling.dropped += std::max<qsizetype>(0, text.size() - room);
        }
    }

    FUZZ_CHECK(rx.RxFrame == assembling.text, rx.RxFrame);
    FUZZ_CHECK(rx.RxFrame.size() <= RxCapture::MaxFrameChars, rx.RxFrame);
    FUZZ_CHECK(completed == stored.size(), QByteArray::number(qulonglong(completed)));
    FUZZ_CHECK(rx.RxIndex == std::int16_t(stored.size() % RxCapture::RingSlots), QByteArray::number(rx.RxIndex));
    FUZZ_CHECK(rx.RxRing[RxCapture::RingSlots].isEmpty(), rx.RxRing[RxCapture::RingSlots]);
    // Entry j went to slot (j + 1) mod 50; a slot holds the last entry it was given.
    std::array<std::size_t, RxCapture::RingSlots> last {};
    std::array<bool, RxCapture::RingSlots> written {};
    for (std::size_t j = 0; j < stored.size(); ++j) {
        last[(j + 1) % RxCapture::RingSlots] = j;
        written[(j + 1) % RxCapture::RingSlots] = true;
    }
    for (std::size_t slot = 0; slot < last.size(); ++slot) {
        const QByteArray where = QByteArray::number(qulonglong(slot));
        if (!written[slot]) {
            FUZZ_CHECK(rx.RxRing[slot].isEmpty() && rx.RxMetaRing[slot].seq == 0, where);
            continue;
        }
        const Entry& e = stored[last[slot]];
        const RxMeta& meta = rx.RxMetaRing[slot];
        FUZZ_CHECK(rx.RxRing[slot] == e.text, where);
        FUZZ_CHECK(meta.seq == last[slot] + 1, where);
        FUZZ_CHECK(meta.droppedChars == e.dropped, where);
        FUZZ_CHECK(meta.gapMs >= -1 && meta.startMs >= 0 && meta.startMs <= nowMs, where);
        if (last[slot] > 0 || !e.text.isEmpty())
            FUZZ_CHECK(meta.bus == e.bus, where);
    }
    if (history) {
        // Frames only: not the empty text before the first "[".
        const std::size_t frames = stored.size() - (!stored.empty() && stored.front().text.isEmpty());
        FUZZ_CHECK(rx.history().size() == std::min(frames, RxCapture::HistoryFrames), QByteArray());
        if (frames)
            FUZZ_CHECK(rx.history().back().text == stored.back().text, rx.history().back().text);
        for (const RxRecord& r : rx.history())
            FUZZ_CHECK(!r.text.isEmpty(), QByteArray::number(qulonglong(r.meta.seq)));
    }

    // Fifty lines, newest first, then oldest to second newest.
    const QByteArray text = MonitorText(rx);
    qsizetype length = 2 * (RxCapture::RingSlots - 1);
    for (int k = 0; k < RxCapture::RingSlots; ++k)
        length += rx.RxRing[std::size_t(k)].size();
    FUZZ_CHECK(text.size() == length, text);
    FUZZ_CHECK(text.size() <= RxCapture::RingSlots * (RxCapture::MaxFrameChars + 2), text);
    FUZZ_CHECK(text.startsWith(rx.RxRing[std::size_t(rx.RxIndex)]), text);
    FUZZ_CHECK(text.endsWith(rx.RxRing[std::size_t((rx.RxIndex + RxCapture::RingSlots - 1) % RxCapture::RingSlots)]),
               text);
    return 0;
}
