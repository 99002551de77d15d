#pragma once
// The engine's dates: TDateTime is days since 30 December 1899 with the time of day
// as the fraction, in local time; DOS date-times are local too. Local and UTC meet
// through the C library's time zone (TZ), so historical and southern rules hold.
#include "archive/core/DosDate.h"

#include <cstdint>

namespace qm {

using TDateTime = double;

// 1980-01-01 00:01:00, the date of a DOS value that is 0 or not a valid date.
inline constexpr TDateTime kDosDateFallback = 29221.0 + 1.0 / 1440.0;
// The days of 1970-01-01.
inline constexpr TDateTime kUnixEpochDays = 25569.0;

bool IsLeapYear(int year);
// The TDateTime of a calendar date and time; no range checks.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

TDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime);
// The DOS form of a local TDateTime; dates outside 1980-2107 are clamped.
std::uint32_t DateTimeToDosDateTime(TDateTime date);

// Months added (or taken away) with the day clamped to the new month; the time stays.
TDateTime IncMonth(int months, TDateTime date);

// Whether daylight-saving time is in force at the local date. A local time that a
// clock change skips is read as the time it becomes after the change (02:30 as
// 03:30); one that a change repeats is read as its first occurrence.
bool IsDaylightTime(TDateTime date);
TDateTime LocalToUtc(TDateTime date);
TDateTime UtcToLocal(TDateTime date);

// Seconds since 1970-01-01 00:00 UTC of a local date.
std::int64_t DateTimeToUnix(TDateTime date);
// The local date of Unix seconds; 0 gives 1980-01-01 00:01, a negative value is
// taken by its absolute value.
TDateTime UnixToDateTime(std::int64_t seconds);
// The local date of Unix seconds as they are: 0 is 1970-01-01 00:00 UTC, a negative
// value lies before it.
TDateTime UnixSecondsToDateTime(std::int64_t seconds);
// Unix seconds of a DOS date-time (local).
std::int64_t DosDateTimeToUnix(std::uint32_t dosDateTime);

} // namespace qm
