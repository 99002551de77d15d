// The next-run advance and the due test over any values of the task's fields.
#include "scheduler/NextRun.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Reads three doubles, a 32-bit count and one byte whose lowest bit picks months or days, 24 + 4 +
// 1 = 29 bytes in all; shorter input is passed over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double values[3] = {};
    std::int32_t repeatEvery = 0;
    if (size < sizeof values + sizeof repeatEvery + 1) return 0;
    // Copied because the input need not be aligned for a double; NaN and infinities can come out
    // of it.
    std::memcpy(values, data, sizeof values);
    std::memcpy(&repeatEvery, data + sizeof values, sizeof repeatEvery);
    qm::ScheduleTask task;
    task.ScheduleActive = true;
    task.NextRunAt = values[0];
    task.RepeatPeriod = values[1];
    task.RepeatEvery = repeatEvery;
    task.Period = data[sizeof values + sizeof repeatEvery] & 1 ? "Month(s)" : "Day(s)";
    const double now = values[2];
    const double next = qm::AdvanceNextRunAt(task, now);
    if (!std::isfinite(next) || next > qm::NoMoreRuns) __builtin_trap();
    const bool nowIsDate = qm::DecodeDate(now).has_value();
    // A due task repeating by days must move past now, or it would be due again at once.
    if (nowIsDate && qm::IsDue(task, now) && task.Period == "Day(s)" && next != qm::NoMoreRuns &&
        !(next > now))
        __builtin_trap();
    return 0;
}
