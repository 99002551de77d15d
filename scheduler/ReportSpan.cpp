/*
 * Finds the last day of a report from its day wording, then counts back from it by a number of
 * days, weeks or months. ComputeReportSpan keeps the current moment for an end that cannot be
 * worked out, and ApplyReportSpan cuts the results to whole days.
 */
#include "scheduler/ReportSpan.h"

#include "scheduler/SystemQueries.h"

#include <array>
#include <optional>
#include <string>

namespace qm {

namespace {
std::optional<DateTime> RealDate(DateTime value) {
    if (!DecodeDate(value)) return std::nullopt;
    return value;
}

std::optional<DateTime> LastDayOfMonth(DateTime value, int monthsBack) {
    const auto moved = IncMonth(DateOf(value), -monthsBack);
    if (!moved) return std::nullopt;
    const auto date = DecodeDate(*moved);
    // The month length is looked up again after the move: 28 February one month back is 28
    // January, which must become the 31st.
    return EncodeDate(date->year, date->month, DaysInMonth(date->year, date->month));
}

std::optional<DateTime> SpanEnd(std::string_view spanDay, DateTime givenEnd, DateTime now) {
    if (spanDay == "the last day of the current month") return LastDayOfMonth(now, 0);
    if (spanDay == "the last day of last month") return LastDayOfMonth(now, 1);
    if (spanDay == "yesterday") return RealDate(now - 1);
    static constexpr std::array<std::string_view, 5> kDaysAgo = {
        "2 days ago", "3 days ago", "4 days ago", "5 days ago", "6 days ago"};
    // Entry i means i + 2 days back, so the order of the table matters.
    for (std::size_t i = 0; i < kDaysAgo.size(); ++i)
        if (spanDay == kDaysAgo[i]) return RealDate(now - static_cast<double>(i + 2));
    if (spanDay == "specify date") return RealDate(givenEnd);
    return RealDate(now);
}

std::optional<DateTime> SpanStart(std::string_view spanInd, int n, DateTime end) {
    const DateTime endDay = DateOf(end);
    // The end day itself counts, hence + 1: 7 days ending on the 10th start on the 4th.
    if (spanInd == "day(s)") return RealDate(endDay - n + 1);
    if (spanInd == "week(s)") return RealDate(endDay - 7.0 * n + 1);
    if (spanInd == "month(s)") {
        const auto date = DecodeDate(endDay);
        // Widened so that subtracting from the smallest int cannot overflow; the limit below then
        // keeps the cast back to int in range.
        const long long back = static_cast<long long>(n) - 1;
        if (!date || back > 12 * 10000LL || back < -12 * 10000LL) return std::nullopt;
        // Months start on the 1st: 3 months ending 15 May start on 1 March.
        return IncMonth(*EncodeDate(date->year, date->month, 1), static_cast<int>(-back));
    }
    return std::nullopt;
}
} // namespace

void ComputeReportSpan(std::string_view, std::string_view spanTime, std::string_view spanInd,
                       std::string_view spanDay, DateTime givenEnd, DateTime& start,
                       DateTime& end, DateTime now) {
    start = now;
    end = now;
    // The end is set just short of midnight, and before the start, which is counted from it.
    if (const auto day = SpanEnd(spanDay, givenEnd, now)) end = DateOf(*day) + 0.999999;
    if (const auto first = SpanStart(spanInd, StrToIntSafe(spanTime), end)) start = *first;
}

void ApplyReportSpan(const ScheduleTask& task, DateTime& start, DateTime& end, DateTime now) {
    if (task.ReportPeriod == "Complete Log") return;
    DateTime spanStart = 0, spanEnd = 0;
    // The caller's end goes in as the given date, which "specify date" uses.
    ComputeReportSpan(task.ReportPeriod, task.ReportSpanTime, task.ReportSpanInd,
                      task.ReportSpanDay, end, spanStart, spanEnd, now);
    start = DateOf(spanStart);
    end = DateOf(spanEnd);
}

} // namespace qm
