/*
 * Records exchanges into the journal's ring and adds characters that arrive after judgement to the
 * exchange they belong to. begin() fills slot last_+1 out of readers' reach, and commit() then
 * publishes it and calls the observer, so each exchange needs begin() before commit().
 */
#include "journal.h"

#include <cstring>
#include <limits>

namespace qndt {

namespace {

// Offsets are kept as 32-bit microseconds; a larger gap saturates instead of wrapping.
std::int32_t offsetUs(std::int64_t atUs, std::int64_t sentUs)
{
    const std::int64_t d = atUs - sentUs;
    return std::int32_t(std::clamp<std::int64_t>(d, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void Exchange::addReply(const char* chars, int n, const std::int64_t* arrivalsUs)
{
    for (int i = 0; i < n; ++i) {
        // Characters beyond ReplyCap are counted but not stored.
        if (replyChars < std::uint32_t(ReplyCap)) {
            reply[replyChars] = chars[i];
            // An unknown arrival time, given as negative, is stored as offset 0.
            arrivalUs[replyChars] = arrivalsUs[i] < 0 ? 0 : offsetUs(arrivalsUs[i], sentUs);
        }
        if (replyChars < std::numeric_limits<std::uint32_t>::max())
            ++replyChars;
    }
    // The awaited characters all came, but only after the judgement.
    const bool incomplete = verdict == Verdict::NoReply || verdict == Verdict::Short;
    if (incomplete && expectedLength > 0 && replyChars >= std::uint32_t(expectedLength) &&
        expectedLength <= ReplyCap) {
        verdict = Verdict::Late;
        replyUs = arrivalUs[expectedLength - 1];
        lateByUs = std::max<std::int64_t>(0, replyUs - std::int64_t(windowMs) * 1000);
    }
}

const Exchange* Journal::at(std::uint64_t seq) const
{
    if (seq == 0 || seq > last_ || seq < firstSeq())
        return nullptr;
    // The ring has Capacity + 1 slots, so filling the next one never overwrites an exchange still
    // held.
    return &ring_[std::size_t(seq % ring_.size())];
}

Exchange& Journal::begin(BusChannel bus, const QByteArray& request, std::int64_t sentUs, int expectedLength,
                         int windowMs)
{
    if (ring_.empty())
        ring_.resize(Capacity + 1);
    Exchange& x = slot(last_ + 1);
    x.seq = last_ + 1;
    x.sentUs = sentUs;
    x.replyUs = -1;
    x.lateByUs = 0;
    x.requestChars = std::uint32_t(request.size());
    // Only RequestCap bytes are copied; requestChars keeps the full count.
    std::memcpy(x.request, request.constData(), std::size_t(std::min<qsizetype>(request.size(), Exchange::RequestCap)));
    x.replyChars = 0;
    x.earlyChars = 0;
    x.expectedLength = std::int16_t(expectedLength);
    x.windowMs = std::int16_t(windowMs);
    x.bus = bus;
    x.verdict = expectedLength > 0 ? Verdict::NoReply : Verdict::NothingReadBack;
    // The one before may still take this request's early characters; the
    // one before that is done.
    settled_ = last_ > 0 ? last_ - 1 : 0;
    return x;
}

void Journal::commit()
{
    ++last_;
    if (observer_)
        observer_();
}

} // namespace qndt
