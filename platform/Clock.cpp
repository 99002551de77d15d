/*
 * Implements Clock::Steady on std::chrono::steady_clock, cut down to whole milliseconds.
 */
#include "platform/Clock.h"

#include <chrono>

namespace qm::platform {

namespace {
class SteadyClock : public Clock {
public:
    std::uint64_t TickMs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};
} // namespace

Clock& Clock::Steady() {
    // Built on the first call, with thread-safe initialization, and shared by all callers.
    static SteadyClock clock;
    return clock;
}

} // namespace qm::platform
