#pragma once
// CRC-32 of the zip and gzip formats (reflected polynomial 0xEDB88320) over a block,
// continuing a raw register (not complemented; it starts at all ones and the stored
// value is its complement). Where the processor multiplies without carries, the data
// is folded 64 bytes a step into four 128-bit lanes, the lanes into one, and that one
// reduced to the register; zlib's routine does the rest and everything elsewhere.
#include <cstddef>
#include <cstdint>

namespace qm {

std::uint32_t Crc32Block(std::uint32_t reg, const std::uint8_t* data, std::size_t length);

namespace crc_detail {

// Whether FoldCrc32 can run on this processor.
bool CanFoldCrc32();

// The register after `length` bytes from `data`; `length` is a multiple of 16 and at
// least kFoldMinimum. Only when CanFoldCrc32().
inline constexpr std::size_t kFoldMinimum = 64;
std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length);

} // namespace crc_detail
} // namespace qm
