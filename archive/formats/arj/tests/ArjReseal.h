#pragma once
// Tests that patch an ARJ header put its CRC back, so that the reader meets the patch
// rather than a damaged header.
#include "archive/core/Crc.h"
#include "archive/formats/HeaderSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::testing {

// Writes the CRC of the basic header whose id is at offset.
inline void ResealArjHeader(std::string& bytes, std::size_t offset) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
    const std::size_t size = Get16(p + 2);
    std::uint32_t crc = kCrc32Start;
    UpdateCrc32(p + 4, size, crc);
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        bytes[offset + 4 + size + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

} // namespace qm::testing
