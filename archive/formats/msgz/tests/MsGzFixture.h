#pragma once
// MsGZ archives made in memory: the 54-byte header pointing at the folder records,
// the records, then the file entries. The first entry begins on the record that ends
// the folders (its third byte, the high byte of the folder index, is that record's
// zero length).
#include "archive/formats/testing/ReaderRun.h"

#include <string>
#include <vector>

namespace qm::testing {

struct MsGzEntry {
    std::uint16_t folder = 0;
    std::string name;
    std::uint32_t unpacked = 0, packed = 0, dataOffset = 0;
    std::uint16_t date = 0x5A21, time = 0x6000;
    std::uint32_t attributes = 0x20;
    // The stored entry length; 0 stays 0 only when zeroLength is set.
    bool zeroLength = false;
};

inline std::string MsGzEntryBytes(const MsGzEntry& e) {
    const std::uint32_t length = e.zeroLength ? 0 : 30 + static_cast<std::uint32_t>(e.name.size());
    return std::string(1, '\0') + Le(e.folder, 2) + Le(e.unpacked, 4) + Le(e.packed, 4) +
           Le(e.dataOffset, 4) + Le(e.date, 2) + Le(e.time, 2) + Le(e.attributes, 4) +
           Le(length, 2) + Le(0, 4) + Le(static_cast<std::uint32_t>(e.name.size()), 1) + e.name;
}

inline std::string MsGzArchive(const std::vector<std::string>& folders,
                               const std::vector<MsGzEntry>& entries) {
    constexpr std::uint32_t kDirectory = 54;
    std::string out = "\x13\x5D\x65\x8C" + std::string(37, '\0') + Le(kDirectory, 4);
    out.resize(kDirectory, '\0');
    for (const std::string& folder : folders)
        out += Le(0, 2) + Le(static_cast<std::uint32_t>(6 + folder.size() + 1), 1) + Le(0, 3) +
               folder + std::string(1, '\0');
    for (const MsGzEntry& e : entries)
        out += MsGzEntryBytes(e);
    return out;
}

} // namespace qm::testing
