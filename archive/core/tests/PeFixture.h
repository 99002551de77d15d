#pragma once
// A minimal Windows program file whose resources hold a string table, for the
// detection's resource route.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::testing {

inline void Put16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, size_t at, std::uint32_t v) {
    Put16(s, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// strings[i] is string resource i (ids 0 to 15, block 1). The file is size bytes.
inline std::string MakeProgramWithStrings(const std::vector<std::string>& strings, size_t size) {
    std::string pe(size, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 0x3C, 0x40);
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    const size_t coff = 0x44, optional = coff + 20, sections = optional + 224;
    Put16(pe, coff, 0x14C);
    Put16(pe, coff + 2, 1);
    Put16(pe, coff + 16, 224);
    Put16(pe, optional, 0x10B);
    Put32(pe, optional + 92, 16);
    const std::uint32_t rva = 0x1000, raw = 0x200;
    Put32(pe, optional + 96 + 16, rva);
    Put32(pe, optional + 96 + 20, 0x200);
    Put32(pe, sections + 8, 0x200);
    Put32(pe, sections + 12, rva);
    Put32(pe, sections + 16, 0x200);
    Put32(pe, sections + 20, raw);
    // Type 6 -> block 1 -> language 0x409 -> data entry -> sixteen counted strings.
    Put16(pe, raw + 14, 1);
    Put32(pe, raw + 16, 6);
    Put32(pe, raw + 20, 0x80000018);
    Put16(pe, raw + 0x18 + 14, 1);
    Put32(pe, raw + 0x18 + 16, 1);
    Put32(pe, raw + 0x18 + 20, 0x80000030);
    Put16(pe, raw + 0x30 + 14, 1);
    Put32(pe, raw + 0x30 + 16, 0x409);
    Put32(pe, raw + 0x30 + 20, 0x48);
    size_t at = raw + 0x58;
    Put32(pe, raw + 0x48, rva + 0x58);
    for (size_t i = 0; i < 16; ++i) {
        const std::string s = i < strings.size() ? strings[i] : std::string();
        Put16(pe, at, static_cast<std::uint16_t>(s.size()));
        at += 2;
        for (char c : s) {
            Put16(pe, at, static_cast<std::uint8_t>(c));
            at += 2;
        }
    }
    Put32(pe, raw + 0x4C, static_cast<std::uint32_t>(at - raw - 0x58));
    return pe;
}

} // namespace qm::testing
