/*
 * Checks how a report's start and end days are worked out from a count, a unit and a word for the
 * end day. ApplyReportSpan takes these from a task and is tried on a table and on a complete log;
 * ComputeReportSpan takes them as separate arguments, moves the end to the close of its day, and
 * is also compared with 3000 oracle lines. The clock value is passed in, so results don't depend
 * on the day of the run.
 */
#include "scheduler/ReportPeriod.h"
#include "scheduler/ReportSpan.h"
#include "scheduler/tests/OracleCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace qm;

namespace {
double D(int y, int m, int d) {
    return *EncodeDate(y, m, d);
}

// The default period lets the span words take effect; the complete log test passes its own.
ScheduleTask Span(const char* time, const char* ind, const char* day,
                  const char* period = "Specify Period") {
    ScheduleTask task;
    task.ReportPeriod = period;
    task.ReportSpanTime = time;
    task.ReportSpanInd = ind;
    task.ReportSpanDay = day;
    return task;
}

// givenEnd is what the end holds before the call. It matters to the "specify date" rows; the
// others pass 0.
struct SpanCase {
    const char* what;
    ScheduleTask task;
    double givenEnd;
    double now;
    double wantStart, wantEnd;
};
} // namespace

TEST(ApplyReportSpan, GivesTheSpanOfEachWord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double march10 = D(2027, 3, 10) + 0.4, leapMarch10 = D(2028, 3, 10) + 0.4;
    const double day = D(2027, 6, 16) + 0.7;
    // Days and weeks count both ends: 7 days to 15 June start on 15 - 7 + 1 = 9 June. By the same
    // sum an empty count, taken as 0, starts a day after the end, and -3 starts on 16 + 3 + 1 = 20
    // June. Months start on a first: 3 months to 28 February 2027 start on 1 December 2026. An
    // unknown end word or unusable given end means today; an unknown unit or a count too large
    // makes the start equal the end.
    const SpanCase cases[] = {
        {"7 days to yesterday", Span("7", "day(s)", "yesterday"), 0, day, D(2027, 6, 9),
         D(2027, 6, 15)},
        {"2 weeks to the last of February", Span("2", "week(s)", "the last day of last month"), 0,
         march10, D(2027, 2, 15), D(2027, 2, 28)},
        {"same, leap year", Span("2", "week(s)", "the last day of last month"), 0, leapMarch10,
         D(2028, 2, 16), D(2028, 2, 29)},
        {"3 months to the last of February", Span("3", "month(s)", "the last day of last month"),
         0, march10, D(2026, 12, 1), D(2027, 2, 28)},
        {"empty span time", Span("", "day(s)", "today"), 0, day, D(2027, 6, 17), D(2027, 6, 16)},
        {"a month to yesterday on 1 March", Span("1", "month(s)", "yesterday"), 0,
         D(2027, 3, 1) + 0.5, D(2027, 2, 1), D(2027, 2, 28)},
        {"the current month", Span("1", "month(s)", "the last day of the current month"), 0,
         D(2028, 2, 15), D(2028, 2, 1), D(2028, 2, 29)},
        {"6 days ago", Span(" 1 ", "day(s)", "6 days ago"), 0, day, D(2027, 6, 10),
         D(2027, 6, 10)},
        {"specify date", Span("1", "week(s)", "specify date"), D(2027, 1, 20) + 0.9, day,
         D(2027, 1, 14), D(2027, 1, 20)},
        {"unknown words", Span("3", "fortnight(s)", "someday"), 0, day, D(2027, 6, 16),
         D(2027, 6, 16)},
        {"words are case-sensitive", Span("3", "Day(s)", "Yesterday"), 0, day, D(2027, 6, 16),
         D(2027, 6, 16)},
        {"NaN given end", Span("2", "day(s)", "specify date"), nan, day, D(2027, 6, 15),
         D(2027, 6, 16)},
        {"infinite given end", Span("2", "day(s)", "specify date"), -std::numeric_limits<double>::infinity(), day,
         D(2027, 6, 15), D(2027, 6, 16)},
        {"huge given end", Span("2", "month(s)", "specify date"), 1e300, day, D(2027, 5, 1),
         D(2027, 6, 16)},
        {"huge span time", Span("2147483647", "month(s)", "today"), 0, day, D(2027, 6, 16),
         D(2027, 6, 16)},
        {"most negative span time", Span("-2147483648", "month(s)", "today"), 0, day,
         D(2027, 6, 16), D(2027, 6, 16)},
        {"huge day count", Span("2147483647", "week(s)", "today"), 0, day, D(2027, 6, 16),
         D(2027, 6, 16)},
        {"negative days", Span("-3", "day(s)", "today"), 0, day, D(2027, 6, 20), D(2027, 6, 16)},
    };
    for (const auto& c : cases) {
        // No row wants a start of 0, so a call that left it unwritten would fail.
        double start = 0, end = c.givenEnd;
        ApplyReportSpan(c.task, start, end, c.now);
        EXPECT_EQ(start, c.wantStart) << c.what;
        EXPECT_EQ(end, c.wantEnd) << c.what;
    }
}

TEST(ApplyReportSpan, CompleteLogKeepsTheSitesWholeLog) {
    double start = 36000.6, end = 36100.2;
    const auto task = Span("7", "day(s)", "yesterday", "Complete Log");
    // The period step must come first: it writes the log's days, which the span step then has to
    // leave alone although the task also says 7 days to yesterday.
    ReportPeriodToDates(task.ReportPeriod, start, end, 36000.6, 36100.2, D(2027, 6, 16));
    ApplyReportSpan(task, start, end, D(2027, 6, 16));
    EXPECT_EQ(start, 36000.0);
    EXPECT_EQ(end, 36100.0);
}

TEST(ComputeReportSpan, EndsAtTheLastMomentOfTheDay) {
    double start = 0, end = 0;
    ComputeReportSpan("Specify Period", "1", "day(s)", "today", 0, start, end,
                      D(2027, 6, 16) + 0.25);
    // 0.999999 of a day is about 0.09 s before midnight; the start stays at the beginning of the
    // day.
    EXPECT_EQ(end, D(2027, 6, 16) + 0.999999);
    EXPECT_EQ(start, D(2027, 6, 16));
}

TEST(ComputeReportSpan, AgreesWithTheOracle) {
    const auto lines = qm::testing::OracleLines("span", 3000, 28);
    ASSERT_EQ(lines.size(), 3000u);
    for (const auto& line : lines) {
        // A line reads: clock, count, unit, a bar, end-day words, start, end.
        std::istringstream in(line);
        double now, wantStart, wantEnd;
        std::string time, words;
        in >> now >> time;
        // Drops the blank after the count, which getline would otherwise keep at the front of the
        // unit and so make it unknown.
        in.ignore();
        std::getline(in, words, '|');
        const std::string ind = words;
        std::string rest;
        std::getline(in, rest);
        // The end-day words contain blanks themselves, so the two numbers are cut off from the
        // right. In "6 days ago 100 106" the last blank precedes 106 and the one before it
        // precedes 100.
        const auto lastBlank = rest.rfind(' '), prevBlank = rest.rfind(' ', lastBlank - 1);
        const std::string day = rest.substr(0, prevBlank);
        wantStart = std::stod(rest.substr(prevBlank + 1, lastBlank - prevBlank - 1));
        wantEnd = std::stod(rest.substr(lastBlank + 1));
        double start = 0, end = 0;
        ComputeReportSpan("Specify Period", time, ind, day, 0, start, end, now);
        EXPECT_EQ(start, wantStart) << line;
        // The oracle gives whole end days, so the close of the day is added here.
        EXPECT_EQ(end, wantEnd + 0.999999) << line;
    }
}
