#pragma once
// HA archives made in memory: the "HA" header with its file count, then entries.
#include "archive/formats/testing/ReaderRun.h"

#include <string>

namespace qm::testing {

struct HaEntry {
    int versionMethod = 0x20;
    std::string path, name, data;
    std::uint32_t unpacked = 0;
    std::uint32_t crc = 0;
    // Stored in place of data.size() when set.
    std::uint32_t packed = 0;
};

inline std::string HaArchive(const std::vector<HaEntry>& entries) {
    std::string out = "HA" + Le(static_cast<std::uint32_t>(entries.size()), 2);
    for (const HaEntry& e : entries) {
        out += std::string(1, static_cast<char>(e.versionMethod)) +
               Le(e.packed ? e.packed : static_cast<std::uint32_t>(e.data.size()), 4) +
               Le(e.unpacked, 4) + Le(e.crc, 4) + Le(0x5F000000, 4) + e.path +
               std::string(1, '\0') + e.name + std::string(1, '\0') + "\x02" + "\x01\x02" + e.data;
    }
    return out;
}

} // namespace qm::testing
