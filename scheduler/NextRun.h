#pragma once
// When a task comes due and where its NextRunAt moves after a run.
#include "scheduler/DMSched.h"

namespace qm {

// A task is due when it is active and its NextRunAt, a real date, is not later than
// now. NaN, infinities and values outside the calendar never come due.
bool IsDue(const ScheduleTask& task, DateTime now);

// The task's NextRunAt after a run at `now`:
// - Period "Month(s)": the date moves RepeatEvery calendar months once (the day clamped
//   to the target month), at the old hour and minute; RepeatEvery <= 0 gives NoMoreRuns.
// - any other Period: RepeatPeriod 0 or less (or not a number) gives NoMoreRuns; else
//   the first point NextRunAt + k x RepeatPeriod (k >= 1) that lies after now, found by
//   one division, so a task missed for years lands on its own series without drift.
// A NextRunAt that is no real date, and a result beyond NoMoreRuns, give NoMoreRuns.
DateTime AdvanceNextRunAt(const ScheduleTask& task, DateTime now);

} // namespace qm
