#pragma once
// Octal number fields of tar headers.
#include <cstdint>
#include <string_view>

namespace qm {

// The value of the octal digits of s in order; every other character is skipped.
std::uint64_t OctalToInt(std::string_view s);
// Fills width characters of buffer: the digits of value right-aligned before the last
// character, '0' in front, and the last character a space, or a zero byte when
// terminate. Digits that do not fit are dropped from the left.
void IntToOctal(std::uint64_t value, int width, bool terminate, char* buffer);

// The checksum of a 512-byte tar header: the sum of its bytes as unsigned values,
// with the checksum field (8 bytes at 148) counted as eight spaces.
std::uint32_t TarHeaderSum(const std::uint8_t* block);
// A 512-byte block whose checksum field holds its TarHeaderSum in octal digits.
bool IsTarHeader(const std::uint8_t* block);

} // namespace qm
