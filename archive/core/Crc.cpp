#include "archive/core/Crc.h"

#include "archive/codecs/Crc32Block.h"

namespace qm {

namespace {
constexpr auto kCrc16Table = crc_detail::MakeTable(0xA001u);
}

void UpdateCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) {
    crc = Crc32Block(crc, static_cast<const std::uint8_t*>(buffer), length);
}

void UpdateCrc16(const void* buffer, std::size_t length, std::uint32_t& crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t r = crc;
    for (std::size_t i = 0; i < length; ++i)
        r = kCrc16Table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
    crc = r;
}

void UpdateCrcOfKind(int kind, const void* buffer, std::size_t length, std::uint32_t& crc) {
    if (kind == ckCrc32)
        UpdateCrc32(buffer, length, crc);
    else if (kind == ckCrc16)
        UpdateCrc16(buffer, length, crc);
}

} // namespace qm
