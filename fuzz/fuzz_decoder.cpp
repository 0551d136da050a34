// The monitors' frame decoder fed any captured entry on either bus, alone or
// after any other: it names every entry, and calls a checksum good only where
// the wire rules, written out plainly, agree.
#include "framedecoder.h"
#include "fuzzinput.h"

using namespace qndt;
using namespace qndt::fuzz;

namespace {

// Recomputes the checksum rule with the reference helpers. On the Blue bus, the two characters
// before the body's last one must equal the device sum of everything before them. On the other
// bus, characters 1 and 2 must equal the panel sum from 3 on. Both characters must be real hex
// digits, because byteValue stops at a non-digit and would read "0Z" as 0.
bool sumOk(const QByteArray& body, bool blue)
{
    if (blue)
        return body.size() >= 3 && ref::byteValue(body.mid(body.size() - 3, 2)) == ref::deviceSum(body.left(body.size() - 3)) &&
               ref::digit(body[body.size() - 3]) >= 0 && ref::digit(body[body.size() - 2]) >= 0;
    return body.size() >= 4 && ref::byteValue(body.mid(1, 2)) == ref::panelSum(body.mid(3)) && ref::digit(body[1]) >= 0 &&
           ref::digit(body[2]) >= 0;
}

void check(const HeardFrame& frame, const HeardFrame* before)
{
    const DecodedFrame d = decodeFrame(frame, before);
    const QByteArray& text = frame.text;
    // Only an empty capture may be called Empty, and every non-empty one must get a meaning.
    FUZZ_CHECK((d.kind == DecodedFrame::Kind::Empty) == text.isEmpty(), text);
    if (!text.isEmpty())
        FUZZ_CHECK(!d.meaning.isEmpty(), text);
    if (d.node)
        FUZZ_CHECK(*d.node >= 0 && *d.node <= 255, text);
    // The checksum is judged on the text up to and including the first ']', so bytes trailing a
    // closed frame do not count.
    const qsizetype end = text.indexOf(']');
    const QByteArray body = end < 0 ? text : text.left(end + 1);
    // A capture that opens with '[' but never closes must be called Cut, unless the decoder took
    // it for noise.
    if (!text.isEmpty() && text[0] == '[' && d.kind != DecodedFrame::Kind::Noise && end < 0)
        FUZZ_CHECK(d.kind == DecodedFrame::Kind::Cut, text);
    if (d.check == DecodedFrame::Check::Good)
        FUZZ_CHECK(sumOk(body, frame.bus == BusChannel::Blue), text);
    const QString shown = checkText(d.check);
    FUZZ_CHECK(shown == (d.check == DecodedFrame::Check::Good  ? QStringLiteral("ok")
                         : d.check == DecodedFrame::Check::Bad ? QStringLiteral("bad")
                                                               : QString()),
               shown.toLatin1());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t how = in.byte();
    // Bit 0 of how picks the first frame's bus and bit 1 the second's, so all four pairings occur.
    const auto bus = [](std::uint8_t b) { return b & 1 ? BusChannel::Brown : BusChannel::Blue; };
    // The first frame's length comes from one input byte (0 to 255), and the second frame takes
    // what is left.
    const HeardFrame first {in.bytes(in.byte()), bus(how)};
    const HeardFrame second {in.rest(), bus(how >> 1)};
    check(first, nullptr);
    check(second, nullptr);
    // The second frame is decoded again with the first before it, so any context-dependent path is
    // held to the same rules.
    check(second, &first);
    return 0;
}
