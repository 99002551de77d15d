/*
 * Converts between day-count doubles and calendar fields through a day number based on 1970,
 * shifted by kEpoch to the 1899 base. DecodeDate refuses values outside years 1 to 9999, and the
 * week functions, IncMonth and FormatDateTime lean on that refusal. Week numbering goes through
 * the Thursday of a week, found with DayOfTheWeek. Below day 0 the whole part is negative while
 * the time of day still grows away from zero, so code joining the two must mind the sign.
 */
#include "scheduler/DateTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace qm {

namespace {
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr double kMsPerDay = 86400000.0;

// Days from 1 January 1970 in the proleptic Gregorian calendar.
long DaysFromCivil(long y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month offsets fixed.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1, not 0.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of a year that starts in March: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 =
    // 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 days lie between 1 March of year 0 and 1 January
    // 1970.
    return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last day of an era, 146096, gives 145999
    // / 365 = 399; undivided by these corrections it would give 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The two limits below are computed from kEpoch, so it must stay defined before them.
const long kEpoch = DaysFromCivil(1899, 12, 30);
const double kFirstDay = static_cast<double>(DaysFromCivil(1, 1, 1) - kEpoch);
const double kLastDay = static_cast<double>(DaysFromCivil(9999, 12, 31) - kEpoch);

// The time is cut off before comparing, so the evening of the last day still counts. Passing this
// test also makes the casts to long in DecodeDate and DayOfTheWeek fit.
bool InRange(DateTime value) {
    return std::isfinite(value) && std::trunc(value) >= kFirstDay && std::trunc(value) <= kLastDay;
}
} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A length of 0 makes EncodeDate refuse every day of an invalid month.
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year));
}

std::optional<DateTime> EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
}

std::optional<CivilDate> DecodeDate(DateTime value) {
    if (!InRange(value)) return std::nullopt;
    return CivilFromDays(static_cast<long>(std::trunc(value)) + kEpoch);
}

DateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    // Fields are not range-checked: 18:00 gives 0.75, and 24 hours would give a whole day.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

TimeOfDay DecodeTime(DateTime value) {
    if (!std::isfinite(value)) return {};
    // Before 30 December 1899 the fraction still counts forward from midnight.
    auto ms = static_cast<long>(std::round(std::fabs(value - std::trunc(value)) * kMsPerDay));
    // Rounding can reach a full day, as 0.999999999 does; it is held at 23:59:59.999 so the hour
    // never becomes 24.
    if (ms >= static_cast<long>(kMsPerDay)) ms = static_cast<long>(kMsPerDay) - 1;
    return {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

DateTime DateOf(DateTime value) {
    // Truncation, not rounding down: -1.25 is 06:00 on day -1, and rounding down would move it to
    // day -2.
    return std::trunc(value);
}

DateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    // The tm fields count years from 1900 and months from 0. Date and time can simply be added
    // because the day number is positive.
    return *EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(ts.tv_nsec / 1000000));
}

int DayOfTheWeek(DateTime value) {
    if (!InRange(value)) return 0;
    // Day 0, 30 December 1899, was a Saturday.
    const long days = static_cast<long>(std::trunc(value));
    // The second + 7 keeps the remainder positive for early dates: day 0 gives 5 + 1 = 6, and day
    // -6 gives -1 + 7 + 1 = 7, a Sunday.
    return static_cast<int>(((days + 5) % 7 + 7) % 7) + 1;
}

namespace {
// Monday of ISO week 1: the week holding 4 January.
double MondayOfWeekOne(int year) {
    // The year must be one EncodeDate accepts. For 2026, 4 January is a Sunday, so week 1 starts
    // on 29 December 2025.
    const double jan4 = *EncodeDate(year, 1, 4);
    return jan4 - (DayOfTheWeek(jan4) - 1);
}

// The Thursday of the ISO week holding the value: its year is the week's year.
std::optional<DateTime> ThursdayOfWeek(DateTime value) {
    if (!DecodeDate(value)) return std::nullopt;
    const double day = std::trunc(value);
    const double thursday = day - DayOfTheWeek(day) + 4;
    if (!DecodeDate(thursday)) return std::nullopt;
    return thursday;
}
} // namespace

int WeeksInYear(int year) {
    const double jan1 = *EncodeDate(year, 1, 1);
    const int dow = DayOfTheWeek(jan1);
    // A year has 53 weeks when it holds 53 Thursdays: it starts on one, or starts on a Wednesday
    // and has a leap day.
    return dow == 4 || (dow == 3 && IsLeapYear(year)) ? 53 : 52;
}

int WeekOf(DateTime value) {
    const auto thursday = ThursdayOfWeek(value);
    if (!thursday) return 0;
    const double jan1 = *EncodeDate(DecodeDate(*thursday)->year, 1, 1);
    // For Friday 1 January 2027 the Thursday is 31 December 2026, 364 days after 1 January, so the
    // result is 364 / 7 + 1 = 53.
    return static_cast<int>((*thursday - jan1) / 7) + 1;
}

int WeekYearOf(DateTime value) {
    const auto thursday = ThursdayOfWeek(value);
    return thursday ? DecodeDate(*thursday)->year : 0;
}

std::optional<DateTime> EncodeDateWeek(int year, int week, int dayOfWeek) {
    // The year is tested before WeeksInYear, which dereferences its date. The limits 2 and 9998
    // leave room for weeks that reach into a neighbouring year.
    if (year < 2 || year > 9998 || week < 1 || week > WeeksInYear(year) || dayOfWeek < 1 ||
        dayOfWeek > 7)
        return std::nullopt;
    return MondayOfWeekOne(year) + (week - 1) * 7 + (dayOfWeek - 1);
}

std::optional<DateTime> IncMonth(DateTime value, int months) {
    const auto date = DecodeDate(value);
    if (!date) return std::nullopt;
    // Months are counted from year 0, so the year carries by itself: 31 January 2024 plus 1 is
    // 24289, which is month 2 of 2024, and the day becomes 29.
    const long total = static_cast<long>(date->year) * 12 + (date->month - 1) + months;
    const int year = static_cast<int>(total / 12);
    const int month = static_cast<int>(total % 12) + 1;
    if (year < 1 || year > 9999) return std::nullopt;
    const int day = std::min(date->day, DaysInMonth(year, month));
    const double whole = *EncodeDate(year, month, day);
    const double fraction = std::fabs(value - std::trunc(value));
    // The sign follows the new day, not the old one: -1.25 moved one month on becomes 30.25, still
    // 06:00.
    return whole < 0 ? whole - fraction : whole + fraction;
}

namespace {
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only s is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[i]) != prefix[i]) return false;
    return true;
}

std::string Padded(int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}
} // namespace

std::string FormatDateTime(std::string_view pattern, DateTime value) {
    const CivilDate date = DecodeDate(value).value_or(CivilDate{1899, 12, 30});
    const TimeOfDay time = DecodeTime(value);
    // Turns 1 to 7 into 0 to 6 and keeps the index inside the array for 0 too.
    const std::string_view dayName = kDayNames[static_cast<size_t>((DayOfTheWeek(value) + 6) % 7)];
    const std::string_view monthName = kMonthNames[static_cast<size_t>(date.month - 1)];
    bool twelveHour = false;
    // The whole pattern is searched beforehand because the hour usually stands before the marker
    // that changes it.
    for (size_t i = 0; i < pattern.size(); ++i)
        twelveHour = twelveHour || StartsWithNoCase(pattern.substr(i), "am/pm");

    std::string out;
    bool afterHour = false; // the last pattern letter was an hour: m and mm are minutes
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '"' || pattern[i] == '\'') {
            // Only the same kind of quote closes the text; without one, the rest of the pattern is
            // literal. afterHour is left as it was.
            const auto close = pattern.find(pattern[i], i + 1);
            const auto end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // Tested before the letter runs, which would otherwise read the m in the marker as a month
        // or minute.
        if (StartsWithNoCase(pattern.substr(i), "am/pm")) {
            const bool upper = pattern[i] == 'A';
            out += time.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            afterHour = false;
            i += 5;
            continue;
        }
        const char c = Lower(pattern[i]);
        size_t run = 1;
        while (i + run < pattern.size() && Lower(pattern[i + run]) == c)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        bool letter = true;
        switch (c) {
        case 'd':
            out += run >= 4   ? std::string(dayName)
                   : run == 3 ? std::string(dayName.substr(0, 3))
                              : Padded(date.day, width);
            break;
        case 'm':
            // In "hh:mm" the colon leaves afterHour set, so mm is the minute; in "dd/mm" it is the
            // month.
            out += run >= 4   ? std::string(monthName)
                   : run == 3 ? std::string(monthName.substr(0, 3))
                              : Padded(afterHour ? time.minute : date.month, width);
            break;
        case 'y':
            out += run >= 3 ? Padded(date.year, 4) : Padded(date.year % 100, 2);
            break;
        case 'h':
            // Hour 0 gives 11 + 1 = 12, and hour 13 gives 0 + 1 = 1.
            out += Padded(twelveHour ? (time.hour + 11) % 12 + 1 : time.hour, width);
            break;
        case 'n':
            out += Padded(time.minute, width);
            break;
        case 's':
            out += Padded(time.second, width);
            break;
        case 'z':
            out += Padded(time.millisecond, run >= 3 ? 3 : 1);
            break;
        default:
            out.append(pattern.substr(i, run));
            letter = false;
            break;
        }
        // Literal characters do not clear the flag, only another pattern letter does.
        if (letter) afterHour = c == 'h';
        i += run;
    }
    return out;
}

} // namespace qm
