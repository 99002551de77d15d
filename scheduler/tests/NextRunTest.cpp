/*
 * Checks how a task's next run is worked out and when a task counts as due. Times are serial days
 * with the time of day as the fraction, and NoMoreRuns is the answer when no further run follows.
 * Cases worked out by hand cover the repeat rules and odd numbers, and 3000 generated ones are
 * compared with an oracle's answers.
 */
#include "scheduler/NextRun.h"
#include "scheduler/tests/OracleCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace qm;

namespace {
// The date must exist, because the result of EncodeDate is dereferenced unchecked.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
}

// RepeatPeriod is in days, so 12 "Hour(s)" goes with 0.5. The two are given separately, which lets
// a case show which of them the calculation uses.
ScheduleTask Task(double nextRunAt, const char* period, int repeatEvery, double repeatPeriod) {
    ScheduleTask task;
    task.ScheduleActive = true;
    task.NextRunAt = nextRunAt;
    task.Period = period;
    task.RepeatEvery = repeatEvery;
    task.RepeatPeriod = repeatPeriod;
    return task;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct AdvanceCase {
    const char* what;
    ScheduleTask task;
    double now;
    double want;
};
} // namespace

TEST(AdvanceNextRunAt, FollowsTheRepeatRules) {
    const double d = At(2027, 3, 5);
    // Tasks not repeated by month step by RepeatPeriod until they pass now: due on day d at 9:00
    // and looked at on d + 3 at 9:00:10, the first case runs next on d + 4 at 9:00. Monthly tasks
    // use RepeatEvery, drop the seconds and step once only, so 15 January 2026 plus 3 months stays
    // 15 April 2026 though now is in 2027. "month(s)" in lower case is no month word, so its 2
    // days apply.
    const AdvanceCase cases[] = {
        {"daily, machine off three days", Task(d + EncodeTime(9, 0, 0), "Day(s)", 1, 1),
         d + 3 + EncodeTime(9, 0, 10), d + 4 + EncodeTime(9, 0, 0)},
        {"half a day", Task(d + EncodeTime(8, 0, 0), "Hour(s)", 12, 0.5),
         d + EncodeTime(8, 0, 15), d + EncodeTime(20, 0, 0)},
        {"runs once", Task(d, "Day(s)", 1, 0), d + 0.1, NoMoreRuns},
        {"negative period", Task(d, "Day(s)", -2, -2), d + 0.1, NoMoreRuns},
        {"31 January + 1 month", Task(At(2027, 1, 31, 14, 30, 45), "Month(s)", 1, 31),
         At(2027, 1, 31, 14, 31), At(2027, 2, 28, 14, 30)},
        {"leap year", Task(At(2028, 1, 31, 14, 30, 45), "Month(s)", 1, 31), At(2028, 1, 31, 15),
         At(2028, 2, 29, 14, 30)},
        {"30 April", Task(At(2027, 4, 30, 6), "Month(s)", 1, 31), At(2027, 4, 30, 7),
         At(2027, 5, 30, 6)},
        {"3 months missed a year: once", Task(At(2026, 1, 15, 10), "Month(s)", 3, 90),
         At(2027, 1, 20), At(2026, 4, 15, 10)},
        {"monthly 0", Task(At(2027, 1, 15), "Month(s)", 0, 1), At(2027, 1, 16), NoMoreRuns},
        {"monthly negative", Task(At(2027, 1, 15), "Month(s)", -1, 1), At(2027, 1, 16),
         NoMoreRuns},
        {"month word is case-sensitive", Task(At(2027, 1, 15), "month(s)", 1, 2),
         At(2027, 1, 15, 1), At(2027, 1, 17)},
        {"minute task missed 10 years", Task(At(2017, 3, 5, 9, 7), "Minute(s)", 1, 1.0 / 1440),
         At(2027, 3, 5, 14, 7, 30), At(2027, 3, 5, 14, 8)},
        {"NaN period", Task(d, "Day(s)", 1, kNaN), d + 1, NoMoreRuns},
        {"infinite period", Task(d, "Day(s)", 1, kInf), d + 1, NoMoreRuns},
        {"huge period", Task(d, "Day(s)", 1, 1e300), d + 1, NoMoreRuns},
        {"NaN NextRunAt", Task(kNaN, "Day(s)", 1, 1), d, NoMoreRuns},
        {"NaN NextRunAt, monthly", Task(kNaN, "Month(s)", 1, 1), d, NoMoreRuns},
        {"beyond year 9999", Task(At(9999, 12, 1), "Month(s)", 1, 31), At(9999, 12, 2), NoMoreRuns},
    };
    for (const auto& c : cases) {
        const double got = AdvanceNextRunAt(c.task, c.now);
        // NoMoreRuns is a marker and must be met exactly; real times may differ by the rounding of
        // day fractions.
        if (c.want == NoMoreRuns)
            EXPECT_EQ(got, NoMoreRuns) << c.what;
        else
            EXPECT_NEAR(got, c.want, 1e-9) << c.what;
    }
}

TEST(AdvanceNextRunAt, AMinuteTaskMissedTenYearsLandsOnTheMinute) {
    // A minute has no exact binary value as a fraction of a day, and over five million of them lie
    // between these dates. Rounding that piled up would show as a wrong minute or stray
    // milliseconds, so the decoded parts are compared exactly.
    const auto task = Task(At(2017, 3, 5, 9, 7), "Minute(s)", 1, 1.0 / 1440);
    const double next = AdvanceNextRunAt(task, At(2027, 3, 5, 14, 7, 59));
    const TimeOfDay t = DecodeTime(next);
    EXPECT_EQ(*DecodeDate(next), (CivilDate{2027, 3, 5}));
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 8);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 0);
}

TEST(AdvanceNextRunAt, ATinyPeriodStillEndsAfterNow) {
    const double now = At(2027, 3, 5, 12);
    // Near day 46000 neighbouring doubles lie about 7e-12 apart, so adding any of these periods
    // changes nothing. The result must still be later than now, or the task would be due again at
    // once, yet by less than 1e-6 of a day, about 86 milliseconds.
    for (const double period : {1e-300, 1e-15, 4.9e-324}) {
        const double next = AdvanceNextRunAt(Task(At(2027, 3, 5), "Day(s)", 1, period), now);
        EXPECT_GT(next, now) << period;
        EXPECT_LT(next, now + 1e-6) << period;
    }
}

TEST(AdvanceNextRunAt, AgreesWithTheOracle) {
    const auto lines = qm::testing::OracleLines("advance", 3000, 28);
    ASSERT_EQ(lines.size(), 3000u);
    for (const auto& line : lines) {
        // Fields are read up to the next blank, so the period word may not contain one.
        std::istringstream in(line);
        double nextRunAt, repeatPeriod, now, want;
        std::string period;
        int repeatEvery;
        in >> nextRunAt >> period >> repeatEvery >> repeatPeriod >> now >> want;
        const double got =
            AdvanceNextRunAt(Task(nextRunAt, period.c_str(), repeatEvery, repeatPeriod), now);
        EXPECT_NEAR(got, want, 1e-8) << line; // within a millisecond
        // A monthly task steps only once and may still lie in the past, so it is left out of this
        // check.
        if (period != "Month(s)") {
            EXPECT_GT(got, now) << line;
        }
    }
}

TEST(IsDue, OnlyActiveTasksWithARealDateNotLaterThanNow) {
    const double now = At(2027, 3, 5, 12);
    // A task is due at the very moment of NextRunAt. Day 0 and slightly negative days are real
    // dates, so 1e-300 and -1.25 are due, but -700000 lies before year 1 and is not, although it
    // is earlier than now.
    struct {
        double nextRunAt;
        bool active, due;
    } cases[] = {
        {now, true, true},          {now + 1e-9, true, false}, {now - 1, false, false},
        {NoMoreRuns, true, false},  {kNaN, true, false},       {-kInf, true, false},
        {kInf, true, false},        {-1e300, true, false},     {1e300, true, false},
        {1e-300, true, true},       {-700000, true, false},    {-1.25, true, true},
    };
    for (const auto& c : cases) {
        auto task = Task(c.nextRunAt, "Day(s)", 1, 1);
        task.ScheduleActive = c.active;
        EXPECT_EQ(IsDue(task, now), c.due) << c.nextRunAt;
    }
}
