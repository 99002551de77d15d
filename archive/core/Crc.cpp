/*
 * Keeps running CRC-16 and CRC-32 registers over data that arrives in blocks, with UpdateCrcOfKind
 * choosing between them; the CRC-16 folds eight bytes a step through tables built at compile time,
 * while the CRC-32 goes to Crc32Block.
 */
#include "archive/core/Crc.h"

#include "archive/codecs/Crc32Block.h"

namespace qm {

namespace {
// kCrc16Slices[k][b]: the register change of byte b followed by k zero bytes, so that
// eight bytes are folded in with one look-up each.
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeCrc16Slices() {
    const auto one = crc_detail::MakeTable(0xA001u);
    std::array<std::array<std::uint16_t, 256>, 8> slices{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = one[i];
        slices[0][i] = static_cast<std::uint16_t>(r);
        for (int k = 1; k < 8; ++k) {
            // One more zero byte moves the register on a step, so slice k follows from slice k -
            // 1.
            r = one[r & 0xFF] ^ (r >> 8);
            slices[k][i] = static_cast<std::uint16_t>(r);
        }
    }
    return slices;
}
constexpr auto kCrc16Slices = MakeCrc16Slices();
} // namespace

void UpdateCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) {
    crc = Crc32Block(crc, static_cast<const std::uint8_t*>(buffer), length);
}

void UpdateCrc16(const void* buffer, std::size_t length, std::uint32_t& crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    const auto& t = kCrc16Slices;
    std::uint32_t r = crc;
    for (; length >= 8; length -= 8, p += 8) {
        r ^= p[0] | std::uint32_t(p[1]) << 8;
        // p[0] has seven bytes after it and takes slice 7; p[7] has none and takes slice 0. The
        // first two look-ups use up the 16-bit register, so nothing of it is shifted on.
        r = t[7][r & 0xFF] ^ t[6][(r >> 8) & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; length > 0; --length, ++p)
        r = t[0][(r ^ *p) & 0xFF] ^ (r >> 8);
    crc = r;
}

void UpdateCrcOfKind(int kind, const void* buffer, std::size_t length, std::uint32_t& crc) {
    if (kind == ckCrc32)
        UpdateCrc32(buffer, length, crc);
    else if (kind == ckCrc16)
        UpdateCrc16(buffer, length, crc);
}

} // namespace qm
