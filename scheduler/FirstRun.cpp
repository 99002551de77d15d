/*
 * Joins a start date and time, then steps forward from there to the first point not before the
 * current minute. The chosen step is returned along with the start.
 */
#include "scheduler/FirstRun.h"

#include <cmath>

namespace qm {

double RepeatStep(std::string_view period, int repeatEvery) {
    double unit = 0;
    if (period == "Minute(s)") unit = 1.0 / 1440;
    else if (period == "Hour(s)") unit = 1.0 / 24;
    else if (period == "Day(s)") unit = 1;
    else if (period == "Week(s)") unit = 7;
    else if (period == "Month(s)") unit = 30;
    return repeatEvery * unit;
}

FirstRun ComputeNextRun(std::string_view period, int repeatEvery, DateTime time, DateTime date,
                        DateTime now) {
    const TimeOfDay clock = DecodeTime(now);
    const DateTime minute = DateOf(now) + EncodeTime(clock.hour, clock.minute, 0);
    FirstRun run;
    run.repeatPeriod = RepeatStep(period, repeatEvery);
    run.start = DateOf(date) + (time - DateOf(time));
    DateTime next = run.start;
    if (run.repeatPeriod > 0 && period != "Month(s)" && next < minute) {
        // Start 09:00, step one hour, now 11:30: 2.5 rounds up to 3 steps, giving 12:00.
        next += std::ceil((minute - run.start) / run.repeatPeriod) * run.repeatPeriod;
        // The division may be off by one step either way in the last bit.
        if (next - run.repeatPeriod >= minute) next -= run.repeatPeriod;
        if (next < minute) next += run.repeatPeriod;
    }
    // Catches a past start that was not stepped, as with months, and a result that is not finite.
    run.next = std::isfinite(next) && next >= minute ? next : minute;
    return run;
}

} // namespace qm
