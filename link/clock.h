#pragma once

#include <cstdint>

namespace qndt {

// Monotonic time in microseconds. Every wait in the tool goes through a
// Clock, so tests can swap in a virtual one that jumps instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowUs() const = 0;
    // Block until nowUs() >= deadlineUs. Never spins a core; never runs
    // window events.
    virtual void sleepUntil(std::int64_t deadlineUs) = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t nowUs() const override;
    void sleepUntil(std::int64_t deadlineUs) override;
};

// Time moves only when someone sleeps or advances it: deterministic tests.
class VirtualClock final : public Clock {
public:
    std::int64_t nowUs() const override { return now_; }
    void sleepUntil(std::int64_t deadlineUs) override { advanceTo(deadlineUs); }
    void advanceTo(std::int64_t us) { if (us > now_) now_ = us; }
    void advanceMs(std::int64_t ms) { now_ += ms * 1000; }

private:
    std::int64_t now_ = 0;
};

// The single millisecond stopwatch every reply window and pause is timed on.
class Stopwatch {
public:
    explicit Stopwatch(Clock& clock) : clock_(clock), start_(clock.nowUs()) {}
    void restart() { start_ = clock_.nowUs(); }
    void restartAt(std::int64_t us) { start_ = us; }
    std::int32_t elapsedMs() const { return static_cast<std::int32_t>((clock_.nowUs() - start_) / 1000); }
    std::int64_t startUs() const { return start_; }
    Clock& clock() const { return clock_; }

private:
    Clock& clock_;
    std::int64_t start_;
};

// Restart the stopwatch and hold the thread until it reads at least ms.
// The window stays frozen meanwhile, as the tool expects.
void busyWait(Stopwatch& sw, int ms);

} // namespace qndt
