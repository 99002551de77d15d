#pragma once
// The attribute bit by which a cabinet marks a file's name as UTF-8.
#include "archive/core/NameCodec.h"

#include <cstdint>

namespace qm {

inline constexpr std::uint16_t kCabAttrNameIsUtf8 = 0x80;

inline TNameOrigin CabNameOrigin(std::uint16_t attributes) {
    return {-1, (attributes & kCabAttrNameIsUtf8) != 0};
}

} // namespace qm
