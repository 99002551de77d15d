#pragma once
// The elapsed-time timer of a component run. Time spent between Pause and Resume
// (while the user answers a question) does not count.
#include "platform/Clock.h"

#include <cstdint>

namespace qm {

class TarcTimer {
public:
    explicit TarcTimer(platform::Clock& clock = platform::Clock::Steady()) : clock_(&clock) {}

    void Start();
    void Stop();
    void Pause();
    void Resume();

    // Seconds between Start and Stop, less the pauses.
    float ElapsedTime() const { return elapsed_; }
    void SetClock(platform::Clock& clock) { clock_ = &clock; }

private:
    // A tick of 0 means "not set"; ticks are kept one above the clock's so that a
    // clock reading 0 still counts as set.
    std::uint64_t Now() const { return clock_->TickMs() + 1; }

    platform::Clock* clock_;
    std::uint64_t startTick_ = 0;
    std::uint64_t stopTick_ = 0;
    std::uint64_t pauseTick_ = 0;
    float elapsed_ = 0;
};

// Pauses a timer around a question to the user.
class TimerPause {
public:
    explicit TimerPause(TarcTimer& timer) : timer_(timer) { timer_.Pause(); }
    ~TimerPause() { timer_.Resume(); }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    TarcTimer& timer_;
};

} // namespace qm
