#pragma once
// The product's date-times: doubles counting days since 30 December 1899, local time,
// with the time of day as the fraction. Weeks are ISO 8601 weeks (Monday to Sunday).
// Names of months and days are English.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

using DateTime = double;

struct CivilDate {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    bool operator==(const CivilDate&) const = default;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Dates from 1 January 1 to 31 December 9999; empty outside or for an invalid day.
std::optional<DateTime> EncodeDate(int year, int month, int day);
std::optional<CivilDate> DecodeDate(DateTime value);
DateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TimeOfDay DecodeTime(DateTime value);

// The whole day, the time of day cut off.
DateTime DateOf(DateTime value);
DateTime Now();

// 1 = Monday ... 7 = Sunday; 0 for a value outside the date range.
int DayOfTheWeek(DateTime value);
// The ISO week number (1 to 53); 0 for a value outside the date range.
int WeekOf(DateTime value);
// The ISO week-numbering year (the year of the week's Thursday) that WeekOf counts in;
// 0 for a value outside the date range.
int WeekYearOf(DateTime value);
int WeeksInYear(int year);
// The day of that ISO week of that ISO year; empty for a week the year does not have.
std::optional<DateTime> EncodeDateWeek(int year, int week, int dayOfWeek);
// Adds calendar months, the day clamped to the target month's length; time kept.
std::optional<DateTime> IncMonth(DateTime value, int months);

// Formats by the product's pattern letters: d dd ddd dddd, m mm mmm mmmm (m and mm
// right after an hour mean minutes), yy yyyy, h hh, n nn, s ss, z zzz, AM/PM and
// am/pm (which also switch the hours to the 12-hour clock), text in quotes; every
// other character stands for itself.
std::string FormatDateTime(std::string_view pattern, DateTime value);

} // namespace qm
