/*
 * Turns a system error number from opening a port into a reason and advice for the user. It also
 * runs the per-character receive notification loop shared by link backends, and implements the
 * timestamped, bounded character queue that a reader thread fills and the link's own thread reads.
 * The queue's push, take, size and waitFor all share one mutex. A push wakes a waiter only once
 * the count that waiter registered in waitFor is reached, and waitFor resets that count on return
 * so later pushes notify nobody.
 */
#include "seriallink.h"

#include <cerrno>
#include <cstring>
#include "clock.h"

#include <chrono>
#include <limits>

namespace qndt {

OpenFailure OpenFailureFor(int err, const QString& device, const QString& group)
{
    using Cause = OpenFailure::Cause;
    const QString checkName = QStringLiteral("check the port's name, and that its adapter is plugged in");
    const QString notSerial = QStringLiteral("choose a serial port");
    switch (err) {
    case ENOENT:
    case ENOTDIR: return {Cause::NoSuchDevice, device, QStringLiteral("no such file"), checkName};
    case ENXIO:
    case ENODEV: return {Cause::NoSuchDevice, device, QStringLiteral("no such device"), checkName};
    case EISDIR: return {Cause::NotSerialPort, device, QStringLiteral("is a directory"), notSerial};
    case ENOTTY: return {Cause::NotSerialPort, device, QStringLiteral("not a serial port"), notSerial};
    case EBUSY:
        return {Cause::Busy, device, QStringLiteral("busy"),
                QStringLiteral("another program is using it; close that program and try again")};
    case EACCES:
    case EPERM: {
#ifdef Q_OS_LINUX
        // Serial ports belong to a group whose members may use them: dialout
        // on most distributions.
        const QString g = group.isEmpty() || group == QLatin1String("root") ? QStringLiteral("dialout") : group;
        const QString advice =
            QStringLiteral("add your user to the %1 group (sudo usermod -aG %1 $USER), then log out and back in").arg(g);
#else
        (void)group;
        const QString advice = QStringLiteral("ask for permission to use the port");
#endif
        return {Cause::Permission, device, QStringLiteral("permission denied"), advice};
    }
    default: {
        // The system's message depends on the locale; lowering its first letter only makes it read
        // like the fixed reasons above.
        QString text = QString::fromLocal8Bit(std::strerror(err));
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return {Cause::Other, device, text, QStringLiteral("check the port, and that no other program is using it")};
    }
    }
}

void SerialLink::notifyWaiting()
{
    // The notifying_ guard keeps a handler that triggers notifyWaiting again from nesting a second
    // loop inside this one.
    if (notifying_ || receiveThreshold_ < 1 || !onReceive_)
        return;
    notifying_ = true;
    // The threshold is checked again on each pass because a handler may turn notification off
    // partway through.
    while (receiveThreshold_ >= 1 && waitingCount() > 0) {
        const auto readsBefore = reads_;
        onReceive_();
        // read() counts in reads_. A handler that read nothing leaves the waiting count unchanged,
        // so without this break the loop would call it forever.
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
        // Keeps only the newest capacity_ characters: pushing 1030 into an empty queue of capacity
        // 1024 drops the oldest 6.
        while (chars_.size() > capacity_)
            chars_.pop_front();
        // awaited_ is the maximum size_t while no waitFor is active, so pushes normally return
        // here without notifying.
        if (chars_.size() < awaited_)
            return;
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
        if (chars_.size() < awaited_)
            return;
    }
    arrived_.notify_all();
}

int ReceiveQueue::size() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The count is capped at 32767 so that it always fits the int result.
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
    // A max below 1 takes everything. For example, take(1) with 4 waiting returns the oldest
    // character and its time, and leaves 3.
    const std::size_t n = max < 1 ? chars_.size() : std::min(chars_.size(), std::size_t(max));
    Received r;
    if (n == 0)
        return r;
    r.text.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i)
        r.text += chars_[i].ch;
    // The reported time is that of the newest character taken, not of the first.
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
    // The waiter is woken once, when the count is reached: a reply that
    // comes in pieces does not wake it for each piece.
    awaited_ = std::size_t(std::max(n, 0));
    for (;;) {
        // Both the count and the deadline are checked before every wait, so a spurious wakeup or
        // an early timeout just loops. The time left is recomputed on each pass.
        if (chars_.size() >= awaited_ || clock.nowUs() >= deadlineUs)
            break;
        arrived_.wait_for(lock, std::chrono::microseconds(deadlineUs - clock.nowUs()));
    }
    const bool reached = chars_.size() >= awaited_;
    // Resetting this stops later pushes from notifying once no one waits.
    awaited_ = std::numeric_limits<std::size_t>::max();
    return reached;
}

} // namespace qndt
