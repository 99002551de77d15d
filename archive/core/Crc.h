#pragma once
// The engine's two checksums, as running registers updated block by block.
// CRC-32 (kind 32): the zip CRC, reflected polynomial 0xEDB88320; the register
// starts at all ones and the stored value is the final register complemented.
// CRC-16 (kind 16): the ARC CRC, reflected polynomial 0xA001; the register starts at
// 0 and is stored as it is.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qm {

enum TCrcKind : int { ckCrc16 = 16, ckCrc32 = 32 };

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCrc16Start = 0;

// The start value of a register of the kind (0 for unknown kinds).
constexpr std::uint32_t CrcStart(int kind) {
    return kind == ckCrc32 ? kCrc32Start : kCrc16Start;
}

void UpdateCrc32(const void* buffer, std::size_t length, std::uint32_t& crc);
void UpdateCrc16(const void* buffer, std::size_t length, std::uint32_t& crc);
// Updates crc by the rule of kind; other kinds leave it as it is.
void UpdateCrcOfKind(int kind, const void* buffer, std::size_t length, std::uint32_t& crc);

namespace crc_detail {
constexpr std::array<std::uint32_t, 256> MakeTable(std::uint32_t polynomial) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ polynomial : r >> 1;
        table[i] = r;
    }
    return table;
}
inline constexpr auto kCrc32Table = MakeTable(0xEDB88320u);
} // namespace crc_detail

// One byte of the CRC-32 rule, without any complement.
constexpr std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) {
    return crc_detail::kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace qm
