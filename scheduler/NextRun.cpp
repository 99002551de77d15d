#include "scheduler/NextRun.h"

#include <cmath>

namespace qm {

namespace {
bool IsRealDate(DateTime value) {
    return DecodeDate(value).has_value();
}

DateTime NextMonthlyRun(DateTime nextRunAt, int repeatEvery) {
    if (repeatEvery <= 0) return NoMoreRuns;
    const auto moved = IncMonth(nextRunAt, repeatEvery);
    if (!moved) return NoMoreRuns;
    const TimeOfDay time = DecodeTime(nextRunAt);
    const DateTime whole = DateOf(*moved);
    const DateTime fraction = EncodeTime(time.hour, time.minute, 0);
    // Before 30 December 1899 the fraction still counts forward from midnight.
    return whole < 0 ? whole - fraction : whole + fraction;
}

DateTime NextPeriodicRun(DateTime nextRunAt, double repeatPeriod, DateTime now) {
    if (!(repeatPeriod > 0) || !std::isfinite(repeatPeriod)) return NoMoreRuns;
    DateTime next = nextRunAt + repeatPeriod;
    if (now >= next) {
        const double k = std::floor((now - nextRunAt) / repeatPeriod) + 1;
        next = nextRunAt + k * repeatPeriod;
        // A period too small to count the steps with: the steps end right after now.
        if (!std::isfinite(next)) next = now;
        // The division may be off by one step either way in the last bit.
        if (next - repeatPeriod > now) next -= repeatPeriod;
        if (!(next > now)) next += repeatPeriod;
        // A period below the resolution of dates near now: the next representable moment.
        if (!(next > now)) next = std::nextafter(now, NoMoreRuns);
    }
    return next;
}
} // namespace

bool IsDue(const ScheduleTask& task, DateTime now) {
    return task.ScheduleActive && IsRealDate(task.NextRunAt) && task.NextRunAt <= now;
}

DateTime AdvanceNextRunAt(const ScheduleTask& task, DateTime now) {
    if (!IsRealDate(task.NextRunAt)) return NoMoreRuns;
    const DateTime next = task.Period == "Month(s)"
                              ? NextMonthlyRun(task.NextRunAt, task.RepeatEvery)
                              : NextPeriodicRun(task.NextRunAt, task.RepeatPeriod, now);
    return std::isfinite(next) && next < NoMoreRuns ? next : NoMoreRuns;
}

} // namespace qm
