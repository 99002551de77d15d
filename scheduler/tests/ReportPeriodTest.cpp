/*
 * Feeds period words, given dates, log limits and a clock value to ReportPeriodToDates and
 * compares the whole days it writes back. The first test walks a table of hand-worked rows; the
 * second takes its expected weeks from a Python script run as a separate process. Start and end
 * are both input and output of the call, so every row works on fresh copies. Comparison is exact
 * because the wanted values are whole day numbers.
 */
#include "scheduler/ReportPeriod.h"
#include "platform/testing/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using namespace qm;
using namespace qm::testing;

namespace {
// Dereferences the result unchecked, so pass real calendar dates. The value is a whole day number;
// callers add the time of day as a fraction.
double D(int y, int m, int d) {
    return *EncodeDate(y, m, d);
}

// Rows are filled by position, and the five doubles after the word are easily swapped: given start
// and end, then first and last of the log, then the clock.
struct Case {
    const char* period;
    double start, end;  // given
    double first, last; // the site's log
    double now;
    double wantStart, wantEnd;
};
} // namespace

TEST(ReportPeriodToDates, WorksOutEveryPeriodWord) {
    const double noon = 0.5;
    // Each input carries a different time of day, so a result that kept its fraction would miss
    // the exact comparison.
    const double start = D(2027, 3, 10) + 0.3, end = D(2027, 3, 20) + 0.9; // a Wednesday, week 10
    const double first = D(2026, 11, 18) + 0.25, last = D(2027, 3, 24) + 0.75; // Wed, Wed
    const double now = D(2027, 3, 12) + noon;                                  // a Friday
    // The rows also fix which date a word counts from. "last month" uses the clock: 15 January
    // 2027 gives December 2026. "previous month" moves each given end by itself: 10 February to 20
    // March becomes 1 January to 28 February. "next day" follows the given end, "previous day" the
    // given start. "first week of log" begins on the first log day, Wednesday 18 November, and
    // ends on Sunday the 22nd. NaN log dates and a step past year 9999 leave the given days.
    const Case cases[] = {
        {"complete log", 0, 0, 10.75, 40.2, now, 10, 40},
        {"Complete Log", 0, 0, 10.75, 40.2, now, 10, 40},
        {"COMPLETE LOG", 0, 0, 10.75, 40.2, now, 10, 40},
        {"today", start, end, first, last, now, D(2027, 3, 12), D(2027, 3, 12)},
        {"yesterday", start, end, first, last, D(2027, 3, 1) + noon, D(2027, 2, 28),
         D(2027, 2, 28)},
        {"this week", start, end, first, last, now, D(2027, 3, 8), D(2027, 3, 14)},
        {"previous week", start, end, first, last, now, D(2027, 3, 1), D(2027, 3, 7)},
        {"this month", start, end, first, last, D(2028, 2, 15) + noon, D(2028, 2, 1),
         D(2028, 2, 29)},
        {"this year", start, end, first, last, now, D(2027, 1, 1), D(2027, 12, 31)},
        {"first day of log", start, end, first, last, now, D(2026, 11, 18), D(2026, 11, 18)},
        {"first week of log", start, end, first, last, now, D(2026, 11, 18), D(2026, 11, 22)},
        {"first month of log", start, end, first, last, now, D(2026, 11, 1), D(2026, 11, 30)},
        {"first year of log", start, end, first, last, now, D(2026, 1, 1), D(2026, 12, 31)},
        {"last day of log", start, end, first, last, now, D(2027, 3, 24), D(2027, 3, 24)},
        {"last week of log", start, end, first, last, now, D(2027, 3, 22), D(2027, 3, 28)},
        {"last month of log", start, end, first, last, now, D(2027, 3, 1), D(2027, 3, 31)},
        {"last year of log", start, end, first, last, now, D(2027, 1, 1), D(2027, 12, 31)},
        {"previous day", D(2027, 3, 1) + 0.7, end, first, last, now, D(2027, 2, 28),
         D(2027, 2, 28)},
        {"last month", start, end, first, last, D(2027, 1, 15), D(2026, 12, 1), D(2026, 12, 31)},
        {"previous month", D(2027, 3, 31), D(2027, 3, 31), first, last, now, D(2027, 2, 1),
         D(2027, 2, 28)},
        {"previous month", D(2027, 2, 10), D(2027, 3, 20), first, last, now, D(2027, 1, 1),
         D(2027, 2, 28)},
        {"previous year", start, end, first, last, now, D(2026, 1, 1), D(2026, 12, 31)},
        {"next day", start, D(2027, 2, 28) + 0.9, first, last, now, D(2027, 3, 1), D(2027, 3, 1)},
        {"next week", start, end, first, last, now, D(2027, 3, 17), D(2027, 3, 27)},
        {"next month", D(2027, 1, 31), D(2027, 1, 31), first, last, now, D(2027, 2, 1),
         D(2027, 2, 28)},
        {"next month", D(2027, 12, 10), D(2027, 12, 31), first, last, now, D(2028, 1, 1),
         D(2028, 1, 31)},
        {"next year", D(2028, 2, 29), D(2028, 3, 31), first, last, now, D(2029, 2, 28),
         D(2029, 3, 31)},
        // Unknown words leave the period as given, cut to whole days.
        {"specify period", start, end, first, last, now, D(2027, 3, 10), D(2027, 3, 20)},
        {"fortnight", start, end, first, last, now, D(2027, 3, 10), D(2027, 3, 20)},
        // Week 1 has no previous week in the same year.
        {"previous week", D(2027, 1, 6) + 0.5, end, first, last, now, D(2027, 1, 6),
         D(2027, 3, 20)},
        // Weeks are named in the year that owns them: 1 January 2027 lies in week 53 of
        // 2026, 31 December 2024 in week 1 of 2025.
        {"previous week", D(2027, 1, 1) + 0.5, end, first, last, now, D(2026, 12, 21),
         D(2026, 12, 27)},
        {"previous week", D(2024, 12, 31), end, first, last, now, D(2024, 12, 31), D(2027, 3, 20)},
        {"last week of log", start, end, first, std::nan(""), now, D(2027, 3, 10), D(2027, 3, 20)},
        {"first month of log", start, end, std::nan(""), last, now, D(2027, 3, 10), D(2027, 3, 20)},
        {"next year", D(9999, 6, 1), D(9999, 7, 1), first, last, now, D(9999, 6, 1), D(9999, 7, 1)},
    };
    for (const auto& c : cases) {
        double s = c.start, e = c.end;
        ReportPeriodToDates(c.period, s, e, c.first, c.last, c.now);
        // Some words occur in several rows, so the given start is printed to tell them apart.
        EXPECT_EQ(s, c.wantStart) << c.period << " from " << c.start;
        EXPECT_EQ(e, c.wantEnd) << c.period << " from " << c.start;
    }
}

// Every day around three New Years, checked against Python's ISO calendar: the Monday
// and Sunday of the ISO week holding the day.
TEST(ReportPeriodToDates, NamesWeeksByTheYearThatOwnsThem) {
    QM_REQUIRE_TOOL("python3");
    // Prints nine numbers a line: year, month and day of the sample, its Monday and its Sunday.
    // For 1 January 2027, a Friday, d is 5, so Monday is four days back, 28 December 2026, and
    // Sunday is 3 January 2027.
    const auto oracle = RunCommand({"python3", "-c", R"PY(
import datetime
for first in (datetime.date(2020, 12, 25), datetime.date(2024, 12, 25), datetime.date(2026, 12, 25)):
    for n in range(15):
        day = first + datetime.timedelta(days=n)
        y, w, d = day.isocalendar()
        monday = day - datetime.timedelta(days=d - 1)
        sunday = monday + datetime.timedelta(days=6)
        print(*(f"{t.year} {t.month} {t.day}" for t in (day, monday, sunday)))
)PY"});
    // Stops here on failure, since the loop below would have no usable dates to check.
    ASSERT_EQ(oracle.exitCode, 0);
    const double given = D(2023, 6, 5), givenEnd = D(2023, 6, 11); // far from every sample
    std::istringstream lines(oracle.output);
    int days = 0;
    // Extraction fails at the end of the output and ends the loop, so days counts complete lines.
    for (int y, m, d, my, mm, md, sy, sm, sd;
         lines >> y >> m >> d >> my >> mm >> md >> sy >> sm >> sd; ++days) {
        const double day = D(y, m, d), monday = D(my, mm, md), sunday = D(sy, sm, sd);
        SCOPED_TRACE(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
        // The sample day sits in just one of first, last and now; the other two lie in June 2023.
        // A word that read the wrong date would therefore give a week years away.
        const struct {
            const char* period;
            double first, last, now;
            double wantStart;
        } cases[] = {
            {"this week", given, givenEnd, day + 0.6, monday},
            {"first week of log", day + 0.3, givenEnd, given, day}, // starts on FirstDate itself
            {"last week of log", given, day + 0.8, given, monday},
        };
        for (const auto& c : cases) {
            double s = given, e = givenEnd;
            ReportPeriodToDates(c.period, s, e, c.first, c.last, c.now);
            EXPECT_EQ(s, c.wantStart) << c.period;
            EXPECT_EQ(e, sunday) << c.period;
        }
    }
    // Three starting dates of 15 days each make 45; output cut short or unreadable would otherwise
    // pass with fewer checks.
    EXPECT_EQ(days, 45);
}
