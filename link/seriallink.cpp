#include "seriallink.h"

#include "clock.h"

#include <chrono>

namespace qndt {

void SerialLink::notifyWaiting()
{
    if (notifying_ || receiveThreshold_ < 1 || !onReceive_)
        return;
    notifying_ = true;
    while (receiveThreshold_ >= 1 && waitingCount() > 0) {
        const auto readsBefore = reads_;
        onReceive_();
        if (reads_ == readsBefore)
            break;
    }
    notifying_ = false;
}

void ReceiveQueue::push(const QByteArray& chars, std::int64_t atUs)
{
    if (chars.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (char c : chars)
            chars_.push_back({atUs, c});
        while (chars_.size() > capacity_)
            chars_.pop_front();
    }
    arrived_.notify_all();
}

void ReceiveQueue::push(char c, std::int64_t atUs)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        chars_.push_back({atUs, c});
        if (chars_.size() > capacity_)
            chars_.pop_front();
    }
    arrived_.notify_all();
}

int ReceiveQueue::size() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return chars_.size() > 32767 ? 32767 : static_cast<int>(chars_.size());
}

std::int64_t ReceiveQueue::arrivalUs(int n) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (n < 1 || std::size_t(n) > chars_.size())
        return -1;
    return chars_[std::size_t(n) - 1].atUs;
}

Received ReceiveQueue::take(int max)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = max < 1 ? chars_.size() : std::min(chars_.size(), std::size_t(max));
    Received r;
    if (n == 0)
        return r;
    r.text.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i)
        r.text += chars_[i].ch;
    r.lastArrivalUs = chars_[n - 1].atUs;
    chars_.erase(chars_.begin(), chars_.begin() + std::ptrdiff_t(n));
    return r;
}

void ReceiveQueue::clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    chars_.clear();
}

bool ReceiveQueue::waitFor(int n, std::int64_t deadlineUs, const Clock& clock)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (chars_.size() >= std::size_t(std::max(n, 0)))
            return true;
        const std::int64_t leftUs = deadlineUs - clock.nowUs();
        if (leftUs <= 0)
            return false;
        arrived_.wait_for(lock, std::chrono::microseconds(leftUs));
    }
}

} // namespace qndt
