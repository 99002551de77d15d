#pragma once
// CRC-32 of the zip and gzip formats (reflected polynomial 0xEDB88320) over a block,
// continuing a raw register (not complemented; it starts at all ones and the stored
// value is its complement). Where the processor multiplies without carries, the data
// is folded 64 bytes a step into four 128-bit lanes (128 bytes into four pairs of lanes
// where it does so on 256-bit registers), the lanes into one, and that one reduced to
// the register (a block under 64 bytes: 16 bytes a step into one lane); zlib's routine
// does the last partial step and everything elsewhere.
#include <cstddef>
#include <cstdint>

namespace qm {

std::uint32_t Crc32Block(std::uint32_t reg, const std::uint8_t* data, std::size_t length);

namespace crc_detail {

// Whether FoldCrc32 (128-bit carry-less multiply) and FoldCrc32Wide (the same on
// 256-bit registers) can run on this processor.
bool CanFoldCrc32();
bool CanFoldCrc32Wide();

// The register after `length` bytes from `data`; `length` is a multiple of 16 and at
// least kFoldMinimum (kWideFoldMinimum). Only where the matching Can... says so.
inline constexpr std::size_t kFoldMinimum = 16, kWideFoldMinimum = 128;
std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length);
std::uint32_t FoldCrc32Wide(std::uint32_t reg, const std::uint8_t* data, std::size_t length);

} // namespace crc_detail
} // namespace qm
