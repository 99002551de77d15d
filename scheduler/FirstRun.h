#pragma once
// The first run of a task as the task dialogs set it from a start date and time.
#include "scheduler/DateTime.h"

#include <string_view>

namespace qm {

struct FirstRun {
    DateTime next = 0;         // NextRunAt
    double repeatPeriod = 0;   // RepeatPeriod: the step in days
    DateTime start = 0;        // TheDate
};

// The step of RepeatEvery units of Period: "Minute(s)", "Hour(s)", "Day(s)", "Week(s)"
// (7 days) or "Month(s)" (30 days); any other Period gives 0.
double RepeatStep(std::string_view period, int repeatEvery);

// Start := the whole day of `date` + the time of day of `time`. With a step, the first
// point Start + k x step (k >= 0) that is not earlier than now, found by one division,
// so a start decades back costs no more than one an hour back. Without a step, and
// always for "Month(s)", Start when it lies ahead, else now. `now` is taken at its
// hour and minute (seconds dropped); the result is never earlier than that.
FirstRun ComputeNextRun(std::string_view period, int repeatEvery, DateTime time, DateTime date,
                        DateTime now);

} // namespace qm
