#pragma once
// The version information of a Windows program file: its fixed part's file date and
// its string tables, read by the bounded resource reader. A damaged or crafted block
// tree ends the walk at the first block that does not fit its parent.
#include "archive/core/PeResources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

struct TPeVersionInfo {
    struct TStringTable {
        std::string Key; // language and code page in hexadecimal, e.g. "040904b0"
        std::vector<std::pair<std::string, std::string>> Strings; // name, value (UTF-8)
    };
    // The fixed part's file date (a file time, 100 ns since 1601), 0 when unset.
    std::uint64_t FileDate = 0;
    // The first language and code page of the translation list, language in the high half.
    std::optional<std::uint32_t> Translation;
    std::vector<TStringTable> Tables;

    // The table of the first translation, else the first table; none without tables.
    const TStringTable* MainTable() const;
    // The value of name in the main table; empty when missing.
    std::string Value(std::string_view name) const;
    // The language of the main translation (or of the main table's key).
    std::optional<std::uint16_t> Language() const;
};

// The version information of the program file, nothing when it has none or when its
// root block is not one.
std::optional<TPeVersionInfo> PeVersionInfo(const TReadAtProc& readAt, std::uint64_t size);

} // namespace qm
