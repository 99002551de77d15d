/*
 * Converts between calendar dates, TDateTime days, DOS values and Unix seconds. Calendar dates
 * meet the day count in DaysFromCivil and CivilFromDays, which work in whole days from 1970-01-01,
 * and WallSeconds turns a TDateTime into rounded seconds. Shifts between local time and UTC take
 * the offset at an instant from the C library, by way of Remembered, and OffsetOfLocal settles the
 * local times that a clock change skips or repeats.
 */
#include "archive/core/DateTime.h"

#include "archive/core/LocalTimeMemo.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qm {

namespace {

constexpr int kSecondsPerDay = 86400;

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so the leap day comes last and one formula gives the days
    // before each month. 1970-01-01 becomes day 306 of year 1969, 719468 days in all, which is the
    // number subtracted at the end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. mp counts months from March, so 10 and 11 are January and
// February, which belong to the next calendar year.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The offset from UTC (seconds east) and the daylight flag in force at a UTC instant.
TLocalTimeMemo::Offset AskOffset(std::int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return {};
    // A negative tm_isdst means the library does not know; it counts as no daylight time.
    return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

long OffsetAt(std::int64_t utcSeconds, bool* daylight = nullptr) {
    const TLocalTimeMemo::Offset offset =
        Remembered(&TLocalTimeMemo::Offsets, utcSeconds, AskOffset);
    if (daylight) *daylight = offset.Daylight;
    return offset.Seconds;
}

// The offset that turns the local wall-clock seconds into UTC (see IsDaylightTime).
long OffsetOfLocal(std::int64_t local) {
    // Local seconds are used as if they were UTC here. A day to either side is more than a zone's
    // offset, so the answers come from before and after a nearby change.
    const long before = OffsetAt(local - kSecondsPerDay);
    const long after = OffsetAt(local + kSecondsPerDay);
    if (before == after) return before;
    // An offset fits when it is in force at the UTC instant it leads to. If 3600 becomes 7200 at
    // 01:00 UTC, local 02:30 leads to 01:30 or 00:30 UTC, where the other offset holds. Neither
    // fits, and 3600 makes it 01:30 UTC, shown as 03:30.
    const bool beforeFits = OffsetAt(local - before) == before;
    const bool afterFits = OffsetAt(local - after) == after;
    if (beforeFits && afterFits) return std::max(before, after); // repeated: first occurrence
    if (afterFits) return after;
    return before; // fits, or skipped: the time the clock had before the change
}

std::int64_t WallSeconds(TDateTime date) {
    // Most times of day are not exact as a binary fraction, so cutting off instead of rounding
    // could lose a second.
    return static_cast<std::int64_t>(std::floor((date - kUnixEpochDays) * kSecondsPerDay + 0.5));
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    return kUnixEpochDays + static_cast<double>(DaysFromCivil(year, month, day)) +
           (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    CivilFromDays(static_cast<std::int64_t>(std::floor(date - kUnixEpochDays)), year, month, day);
}

TDateTime DosDateTimeToDateTime(std::uint32_t dos) {
    const int year = 1980 + static_cast<int>(dos >> 25);
    const int month = static_cast<int>((dos >> 21) & 0x0F);
    const int day = static_cast<int>((dos >> 16) & 0x1F);
    const int hour = static_cast<int>((dos >> 11) & 0x1F);
    const int minute = static_cast<int>((dos >> 5) & 0x3F);
    const int second = static_cast<int>(dos & 0x1F) * 2;
    // The month is checked before DaysInMonth uses it as an index. A seconds field of 30 or 31
    // reads as 60 or 62 and gives the fallback date.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return kDosDateFallback;
    return EncodeDateTime(year, month, day, hour, minute, second);
}

std::uint32_t DateTimeToDosDateTime(TDateTime date) {
    const std::int64_t wall = WallSeconds(date);
    // Rounds down before 1970 as well: wall -1 gives day -1 and second 86399, not a negative time
    // of day.
    const std::int64_t days = (wall >= 0 ? wall : wall - kSecondsPerDay + 1) / kSecondsPerDay;
    const auto secs = static_cast<int>(wall - days * kSecondsPerDay);
    int year, month, day;
    CivilFromDays(days, year, month, day);
    if (year < 1980) return (1u << 21) | (1u << 16);
    // Seven bits of years from 1980 end at 2107. The replacement date is in range, so the call
    // nests only once.
    if (year > 2107) return DateTimeToDosDateTime(EncodeDateTime(2107, 12, 31, 23, 59, 58));
    return (static_cast<std::uint32_t>(year - 1980) << 25) |
           (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
           (static_cast<std::uint32_t>(secs / 3600) << 11) |
           (static_cast<std::uint32_t>(secs / 60 % 60) << 5) |
           static_cast<std::uint32_t>(secs % 60 / 2);
}

TDateTime IncMonth(int months, TDateTime date) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    const double time = date - std::floor(date);
    const int total = year * 12 + (month - 1) + months;
    // Rounds down so that month stays within 1 to 12. One month after 31 January 2024 is total
    // 24289: year 2024, month 2, and the day drops to 29.
    year = total >= 0 ? total / 12 : (total - 11) / 12;
    month = total - year * 12 + 1;
    day = std::min(day, DaysInMonth(year, month));
    return EncodeDateTime(year, month, day) + time;
}

bool IsDaylightTime(TDateTime date) {
    const std::int64_t local = WallSeconds(date);
    bool daylight = false;
    OffsetAt(local - OffsetOfLocal(local), &daylight);
    return daylight;
}

TDateTime LocalToUtc(TDateTime date) {
    // The offset is taken from the date itself, not from its rounded seconds, so fractions of a
    // second survive.
    return date - static_cast<double>(OffsetOfLocal(WallSeconds(date))) / kSecondsPerDay;
}

TDateTime UtcToLocal(TDateTime date) {
    return date + static_cast<double>(OffsetAt(WallSeconds(date))) / kSecondsPerDay;
}

std::int64_t DateTimeToUnix(TDateTime date) {
    return WallSeconds(LocalToUtc(date));
}

TDateTime UnixToDateTime(std::int64_t seconds) {
    if (seconds == 0) return kDosDateFallback;
    return UnixSecondsToDateTime(seconds < 0 ? -seconds : seconds);
}

TDateTime UnixSecondsToDateTime(std::int64_t seconds) {
    return UtcToLocal(kUnixEpochDays + static_cast<double>(seconds) / kSecondsPerDay);
}

std::int64_t DosDateTimeToUnix(std::uint32_t dosDateTime) {
    return DateTimeToUnix(DosDateTimeToDateTime(dosDateTime));
}

} // namespace qm
