/*
 * Turns a period word into a first and last day. ReportPeriodToDates lowers the word's case and
 * Compute picks the rule, measuring from the current date, the log's dates or the period passed
 * in. The helpers hand back an empty result when a date cannot be formed, and the caller's dates
 * are replaced only by a complete, ordered period.
 */
#include "scheduler/ReportPeriod.h"

#include "platform/Text.h"

#include <optional>
#include <utility>

namespace qm {

namespace {
using Period = std::pair<DateTime, DateTime>;

std::optional<int> YearOf(DateTime value) {
    const auto date = DecodeDate(value);
    return date ? std::optional<int>(date->year) : std::nullopt;
}

std::optional<Period> Day(DateTime day) {
    return Period{day, day};
}

std::optional<Period> MonthOf(DateTime value) {
    const auto date = DecodeDate(value);
    if (!date) return std::nullopt;
    // The year and month come from a decoded date, so these encodings cannot fail.
    return Period{*EncodeDate(date->year, date->month, 1),
                  *EncodeDate(date->year, date->month, DaysInMonth(date->year, date->month))};
}

std::optional<Period> YearPeriod(std::optional<int> year) {
    // A year stepped past either end of the calendar, such as 0, is refused by EncodeDate and
    // forms no period.
    const auto first = year ? EncodeDate(*year, 1, 1) : std::nullopt;
    const auto last = year ? EncodeDate(*year, 12, 31) : std::nullopt;
    if (!first || !last) return std::nullopt;
    return Period{*first, *last};
}

// Monday to Sunday of a week named by its number in an ISO week-numbering year; a week
// the year does not have forms no period.
std::optional<Period> Week(int weekYear, int week) {
    const auto monday = EncodeDateWeek(weekYear, week, 1);
    if (!monday) return std::nullopt;
    return Period{*monday, *monday + 6};
}

// The week is named in the year that owns it, so around New Year a day of late
// December can lie in week 1 of the next year and one of early January in the last
// week of the year before.
std::optional<Period> WeekOfDate(DateTime day) {
    // Outside the calendar both numbers are 0, which EncodeDateWeek refuses.
    return Week(WeekYearOf(day), WeekOf(day));
}

// Each end moves by itself and is then widened to its whole month: 10 March to 20 April, moved by
// -1, becomes 1 February to 31 March.
std::optional<Period> MonthAfter(DateTime start, DateTime end, int months) {
    const auto startMonth = IncMonth(start, months);
    const auto endMonth = IncMonth(end, months);
    const auto first = startMonth ? MonthOf(*startMonth) : std::nullopt;
    const auto last = endMonth ? MonthOf(*endMonth) : std::nullopt;
    if (!first || !last) return std::nullopt;
    return Period{first->first, last->second};
}

std::optional<Period> Compute(const std::string& word, DateTime start, DateTime end,
                              DateTime firstDate, DateTime lastDate, DateTime now) {
    const DateTime today = DateOf(now);
    if (word == "complete log") return Period{firstDate, lastDate};
    if (word == "today") return Day(today);
    if (word == "yesterday") return Day(today - 1);
    if (word == "this week") return WeekOfDate(now);
    if (word == "previous week") return Week(WeekYearOf(start), WeekOf(start) - 1);
    if (word == "this month") return MonthOf(now);
    if (word == "this year") return YearPeriod(YearOf(now));
    if (word == "first day of log") return Day(firstDate);
    if (word == "first week of log") {
        const auto week = WeekOfDate(firstDate);
        if (!week) return std::nullopt;
        // The period starts with the log, not on Monday: a log begun on a Wednesday gives
        // Wednesday to Sunday.
        return Period{firstDate, week->second};
    }
    if (word == "first month of log") return MonthOf(firstDate);
    if (word == "first year of log") return YearPeriod(YearOf(firstDate));
    if (word == "last day of log") return Day(lastDate);
    if (word == "last week of log") return WeekOfDate(lastDate);
    if (word == "last month of log") return MonthOf(lastDate);
    if (word == "last year of log") return YearPeriod(YearOf(lastDate));
    // Steps back from the start of the given period, while "next day" steps on from its end;
    // either way the result is a single day.
    if (word == "previous day") return Day(start - 1);
    if (word == "last month") {
        // Counts from today, unlike "previous month", which counts from the given period. The day
        // is clamped, so 31 March still lands in February.
        const auto monthBefore = IncMonth(today, -1);
        return monthBefore ? MonthOf(*monthBefore) : std::nullopt;
    }
    if (word == "previous month") return MonthAfter(start, end, -1);
    if (word == "previous year") {
        const auto year = YearOf(start);
        return YearPeriod(year ? std::optional<int>(*year - 1) : std::nullopt);
    }
    if (word == "next day") return Day(end + 1);
    // Both ends shift by seven days and keep their weekdays; nothing is aligned to Monday.
    if (word == "next week") return Period{start + 7, end + 7};
    if (word == "next month") return MonthAfter(start, end, 1);
    if (word == "next year") {
        // Moves the given dates rather than widening to a calendar year as "previous year" does:
        // 29 February 2024 becomes 28 February 2025.
        const auto nextStart = IncMonth(start, 12);
        const auto nextEnd = IncMonth(end, 12);
        if (!nextStart || !nextEnd) return std::nullopt;
        return Period{*nextStart, *nextEnd};
    }
    return std::nullopt;
}
} // namespace

void ReportPeriodToDates(std::string_view period, DateTime& start, DateTime& end,
                         DateTime firstDate, DateTime lastDate, DateTime now) {
    const auto computed =
        Compute(platform::ToLowerAscii(period), start, end, firstDate, lastDate, now);
    // Whole days are compared, so two times on one day are accepted in either order.
    if (computed && DateOf(computed->first) <= DateOf(computed->second)) {
        start = computed->first;
        end = computed->second;
    }
    // Reached on every path, so dates kept from the caller lose their time of day too.
    start = DateOf(start);
    end = DateOf(end);
}

} // namespace qm
