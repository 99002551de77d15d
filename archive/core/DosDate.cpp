/*
 * Packs local time into DOS form, clamped to the range DOS can hold; the public function reaches
 * the conversion through Remembered and the DosDates memo.
 */
#include "archive/core/DosDate.h"

#include "archive/core/LocalTimeMemo.h"

namespace qm {

namespace {

std::uint32_t AskDosDateTime(std::time_t fileTime) {
    constexpr std::uint32_t kFirst = (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    constexpr std::uint32_t kLast = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                    (59u << 5) | 29u; // 2107-12-31 23:59:58
    std::tm t{};
    // tm_year counts from 1900, so 80 is 1980.
    if (!::localtime_r(&fileTime, &t) || t.tm_year < 80) return kFirst;
    if (t.tm_year > 207) return kLast;
    // 2000-01-01 00:00:00 packs to 0x28210000. A leap second (60) is cut to 59, which is stored as
    // 29.
    return (static_cast<std::uint32_t>(t.tm_year - 80) << 25) |
           (static_cast<std::uint32_t>(t.tm_mon + 1) << 21) |
           (static_cast<std::uint32_t>(t.tm_mday) << 16) |
           (static_cast<std::uint32_t>(t.tm_hour) << 11) |
           (static_cast<std::uint32_t>(t.tm_min) << 5) |
           (static_cast<std::uint32_t>(t.tm_sec > 59 ? 59 : t.tm_sec) >> 1);
}

} // namespace

std::uint32_t FileTimeToDosDateTime(std::time_t fileTime) {
    return Remembered(&TLocalTimeMemo::DosDates, fileTime,
                      [](std::int64_t at) { return AskDosDateTime(static_cast<std::time_t>(at)); });
}

} // namespace qm
