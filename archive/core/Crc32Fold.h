#pragma once
// CRC-32 by carry-less multiplication: the data is folded 64 bytes a step into four
// 128-bit lanes, the lanes into one, and that one reduced to the 32-bit register.
// Used where the processor has the instruction; UpdateCrc32 picks it at run time.
#include <cstddef>
#include <cstdint>

namespace qm::crc_detail {

// Whether FoldCrc32 can run on this processor.
bool CanFoldCrc32();

// The CRC-32 register (raw, not complemented) after `length` bytes from `data`;
// `length` is a multiple of 16 and at least kFoldMinimum. Only when CanFoldCrc32().
inline constexpr std::size_t kFoldMinimum = 64;
std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length);

} // namespace qm::crc_detail
