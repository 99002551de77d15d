#pragma once
// The report span of a task whose ReportPeriod is not "Complete Log": SpanTime units
// (SpanInd "day(s)", "week(s)" or "month(s)") ending with the day SpanDay names.
#include "scheduler/DMSched.h"

#include <string_view>

namespace qm {

// End: the day SpanDay names ("today", "yesterday", "2 days ago" to "6 days ago", "the
// last day of the current month", "the last day of last month", "specify date" =
// givenEnd, anything else now), at its last moment (+ 0.999999). Start: the first day
// of the span, counted back from End's day; for "month(s)" the first day of End's month
// moved back SpanTime - 1 calendar months. An unknown SpanInd leaves Start at now. A
// value that would be no real date (a given end of NaN, a huge SpanTime) leaves that
// bound at now. Words are compared exactly. ReportPeriod is not read: callers decide
// whether a span applies.
void ComputeReportSpan(std::string_view reportPeriod, std::string_view spanTime,
                       std::string_view spanInd, std::string_view spanDay, DateTime givenEnd,
                       DateTime& start, DateTime& end, DateTime now = Now());

// For a task whose ReportPeriod is exactly "Complete Log", Start and End stay;
// otherwise they become the task's span (given End as the "specify date" end), cut to
// whole days.
void ApplyReportSpan(const ScheduleTask& task, DateTime& start, DateTime& end, DateTime now);

} // namespace qm
