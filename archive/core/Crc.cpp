#include "archive/core/Crc.h"

#include "archive/core/Crc32Fold.h"

#include <zlib.h>

namespace qm {

namespace {
constexpr auto kCrc16Table = crc_detail::MakeTable(0xA001u);
}

void UpdateCrc32(const void* buffer, std::size_t length, std::uint32_t& crc) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    if (length >= crc_detail::kFoldMinimum && crc_detail::CanFoldCrc32()) {
        const std::size_t whole = length & ~std::size_t{15};
        crc = crc_detail::FoldCrc32(crc, p, whole);
        p += whole;
        length -= whole;
    }
    // zlib works on the complemented value; the register here is the raw one.
    if (length > 0) crc = ~static_cast<std::uint32_t>(::crc32_z(~crc & 0xFFFFFFFFu, p, length));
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
