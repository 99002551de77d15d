#pragma once
#include "scheduler/DateTime.h"

#include <string_view>

namespace qm {

// Works out a report period from its word ("Complete Log", "this week", "previous
// month", ...; compared without regard to case). Start and End come in as the
// current period (the site's FirstDate and LastDate in a task run) and go out as
// whole days, End being the last day itself. A word not known, a period that cannot
// be formed as a date, and one whose start would fall after its end leave Start and
// End as given (cut to whole days). Never throws.
void ReportPeriodToDates(std::string_view period, DateTime& start, DateTime& end,
                         DateTime firstDate, DateTime lastDate, DateTime now = Now());

} // namespace qm
