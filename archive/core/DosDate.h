#pragma once
// DOS date-time values: date in the high 16 bits (years since 1980 in bits 25-31,
// month 21-24, day 16-20), time in the low 16 bits (hour 11-15, minute 5-10,
// seconds / 2 in 0-4).
#include <cstdint>
#include <ctime>

namespace qm {

// A file time in local time, DOS form. Times before 1980 give 1980-01-01 00:00:00,
// times after 2107 the last DOS second.
std::uint32_t FileTimeToDosDateTime(std::time_t fileTime);

} // namespace qm
