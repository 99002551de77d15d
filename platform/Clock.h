#pragma once
// A millisecond tick for measuring elapsed time; tests pass a clock they move by hand.
#include <cstdint>

namespace qm::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary origin, never going backwards.
    virtual std::uint64_t TickMs() = 0;

    // The system's monotonic clock.
    static Clock& Steady();
};

} // namespace qm::platform
