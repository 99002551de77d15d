/*
 * Checks the conversions between serial day numbers, calendar dates, ISO weeks and formatted text.
 * Day 0 is 30 December 1899 and the fraction of a number is the time of day. Thousands of samples
 * are compared with Python's datetime; the other tests use values worked out by hand for refused
 * dates, month steps and the finer points of format strings.
 */
#include "scheduler/DateTime.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace qm;
using namespace qm::testing;

namespace {
// Python's datetime as the oracle: one line per sample with the serial day number,
// the civil date, the ISO year, week and weekday and the product's formats of that day
// at a time of day that walks round the clock.
const char* kOracle = R"PY(
import datetime
epoch = datetime.datetime(1899, 12, 30)
days = list(range(-400, 4000)) + list(range(-693593, 2958466, 397)) + [2958465]
for i, n in enumerate(days):
    seconds = (i * 7919) % 86400
    t = epoch + datetime.timedelta(days=n, seconds=seconds)
    iy, iw, wd = t.isocalendar()
    hour12 = t.strftime('%I')
    print(n, seconds, t.year, t.month, t.day, iy, iw, wd, sep='|', end='|')
    print(f"{t:%B} {t.day} {t.year:04d} {hour12}:{t:%M} {t:%p} ",
          f"{t.day} {t:%B} {t.year:04d} : {hour12}:{t:%M}:{t:%S} {t:%p}: ",
          f"{t.day} {t:%b} {t.year:04d} : {hour12}:{t:%M} {t:%p}",
          f"{t:%B} {t.day}, {t.year:04d}, {hour12}:{t:%M} {t:%p} ({t:%A})",
          f"{t:%d/%m}/{t.year:04d} {t:%H:%M:%S}", sep='|')
)PY";

// Spaces at the end of a field are kept, which matters because two of the compared formats end in
// one.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '|');)
        fields.push_back(f);
    return fields;
}
} // namespace

TEST(DateTime, AgreesWithPythonDatetime) {
    QM_REQUIRE_TOOL("python3");
    const auto result = RunCommand({"python3", "-c", kOracle});
    ASSERT_EQ(result.exitCode, 0);
    std::stringstream lines(result.output);
    int checked = 0;
    // The ASSERT checks end the test at the first sample that differs, so one wrong rule does not
    // report thousands of lines.
    for (std::string line; std::getline(lines, line); ++checked) {
        const auto f = Split(line);
        // Eight numbers from the script's first print and five formatted texts from its second,
        // joined on one line.
        ASSERT_EQ(f.size(), 13u) << line;
        const double day = std::stod(f[0]);
        // Seconds since midnight, split further down into hour, minute and second: 7919 gives
        // 2:11:59.
        const int seconds = std::stoi(f[1]);
        const CivilDate civil{std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
        const int isoYear = std::stoi(f[5]), isoWeek = std::stoi(f[6]), weekday = std::stoi(f[7]);
        SCOPED_TRACE(line);

        ASSERT_EQ(EncodeDate(civil.year, civil.month, civil.day), day);
        ASSERT_EQ(DecodeDate(day), civil);
        ASSERT_EQ(DayOfTheWeek(day), weekday);
        ASSERT_EQ(WeekOf(day), isoWeek);
        ASSERT_EQ(WeekYearOf(day), isoYear);
        // 31 December 9999 is a Friday, so its ISO week runs past the calendar. The way back from
        // week to date is checked only for ISO years 2 to 9998.
        if (isoYear > 1 && isoYear < 9999) {
            ASSERT_EQ(EncodeDateWeek(isoYear, isoWeek, weekday), day);
        }

        // Before day 0 the time of day still counts forward from midnight.
        const double time = EncodeTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
        // For example -1.25 is 29 December 1899 at 06:00: the whole part gives the day and the
        // size of the fraction the time, so the time is subtracted on negative days.
        const double value = day < 0 ? day - time : day + time;
        ASSERT_EQ(FormatDateTime("mmmm d yyyy hh:mm AM/PM ", value), f[8]);
        ASSERT_EQ(FormatDateTime("d mmmm yyyy : hh:mm:ss AM/PM: ", value), f[9]);
        ASSERT_EQ(FormatDateTime("d mmm yyyy : hh:mm AM/PM", value), f[10]);
        ASSERT_EQ(FormatDateTime("mmmm d, yyyy, hh:mm AM/PM (dddd)", value), f[11]);
        ASSERT_EQ(FormatDateTime("dd/mm/yyyy hh:mm:ss", value), f[12]);
    }
    // Guards against a script that prints little or nothing, which would pass the loop unchecked.
    // Its first range alone has 4400 days.
    EXPECT_GT(checked, 4000);
}

TEST(DateTime, RefusesDatesOutsideTheCalendar) {
    EXPECT_EQ(EncodeDate(2023, 2, 29), std::nullopt);
    EXPECT_EQ(EncodeDate(2024, 13, 1), std::nullopt);
    EXPECT_EQ(EncodeDate(0, 12, 31), std::nullopt);
    EXPECT_EQ(EncodeDate(10000, 1, 1), std::nullopt);
    EXPECT_EQ(DecodeDate(1e300), std::nullopt);
    EXPECT_EQ(DecodeDate(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    // The week functions answer 0 for a day outside the calendar, unlike the date functions, which
    // give no value.
    EXPECT_EQ(WeekOf(1e300), 0);
    EXPECT_EQ(WeekYearOf(1e300), 0);
    // 2026 has 53 weeks, 2027 has 52.
    EXPECT_EQ(WeeksInYear(2026), 53);
    // Week 53 is accepted only in a year that has one, and weeks count from 1.
    EXPECT_NE(EncodeDateWeek(2026, 53, 1), std::nullopt);
    EXPECT_EQ(EncodeDateWeek(2027, 53, 1), std::nullopt);
    EXPECT_EQ(EncodeDateWeek(2027, 0, 1), std::nullopt);
}

TEST(DateTime, IncMonthClampsTheDayAndKeepsTheTime) {
    const auto at = [](int y, int m, int d, double time = 0) {
        return *EncodeDate(y, m, d) + time;
    };
    const double t = EncodeTime(14, 30, 45);
    // A day the target month lacks becomes that month's last day: 31 January gives 28 February in
    // 2027 and 29 February in 2028. Steps may cross years in both directions, as 15 months back
    // from May 2027 gives February 2026.
    const struct {
        double from;
        int months;
        double to;
    } cases[] = {
        {at(2027, 1, 31, t), 1, at(2027, 2, 28, t)}, {at(2028, 1, 31, t), 1, at(2028, 2, 29, t)},
        {at(2027, 3, 31), -1, at(2027, 2, 28)},      {at(2027, 3, 31), 1, at(2027, 4, 30)},
        {at(2027, 12, 15), 1, at(2028, 1, 15)},      {at(2027, 1, 15), -1, at(2026, 12, 15)},
        {at(2028, 2, 29), 12, at(2029, 2, 28)},      {at(2027, 5, 31), -15, at(2026, 2, 28)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(*IncMonth(c.from, c.months), c.to) << c.from;
    // A step past December 9999 has no date, so there is no value to dereference.
    EXPECT_EQ(IncMonth(at(9999, 12, 1), 1), std::nullopt);
}

TEST(DateTime, FormatsQuotedTextAndMinutesAfterHours) {
    const double value = *EncodeDate(2027, 3, 5) + EncodeTime(0, 7, 9, 45);
    // The first m follows an hour and means minutes, 7. Quoted text is copied without its quotes,
    // and the last mm no longer belongs to an hour, so it gives the month, 03.
    EXPECT_EQ(FormatDateTime("h:m 'mm' \"d\" mm", value), "0:7 mm d 03");
    // With an am/pm mark hour 0 is written as 12, and the mark keeps the lower case of the format.
    // The 45 milliseconds are padded to three digits.
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz am/pm", value), "12:07:09.045 am");
    EXPECT_EQ(FormatDateTime("yy ddd mmm", value), "27 Fri Mar");
}
