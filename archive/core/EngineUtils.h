#pragma once
// Small byte, attribute, ratio and method-name routines of the engine.
#include "archive/core/EngineTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

class TStream32;

// Reads 256 bytes at offset; s := the bytes up to the first zero; offset advances by
// the length of s plus 1.
void ReadZStringAt(TStream32& stream, std::int64_t& offset, std::string& s);
// Reads length bytes at offset; s := the bytes up to the first zero; offset advances
// by length. Returns length.
int ReadStringAt(TStream32& stream, std::int64_t& offset, std::uint8_t length, std::string& s);

bool BytesEqual(const void* a, const void* b, std::size_t length);
void MoveBytes(const void* source, void* dest, std::size_t count);
constexpr std::uint32_t SwapWords(std::uint32_t v) {
    return (v << 16) | (v >> 16);
}
constexpr std::uint32_t MinCardinal(std::uint32_t a, std::uint32_t b) {
    return a < b ? a : b;
}
// The first two bytes of a file, read little-endian, are a gzip or compress signature.
bool IsGzipSignature(std::uint16_t w);

// The attribute bits of a set; fsZeroAttr adds nothing.
int AttrSetToMask(TarcFileAttrs attrs);
// Keeps the bits 1, 2, 4, 8, 16, 32 and 128.
int MaskFileAttr(int attr);

// Rounded whole percentages: Part of Whole, clamped to 0..100 (0 for no Whole), and
// the space saved by packing (0 when nothing was saved).
int Percent(std::uint32_t part, std::uint32_t whole);
int PercentOfDouble(double part, double whole);
int CompressionRatio(std::int64_t packed, std::int64_t unpacked);
int CompressionRatio32(std::uint32_t packed, std::uint32_t unpacked);
int RatioPercent(double packed, double unpacked);

// Flags: the deflate option bits (1 and 2) of a zip entry's general-purpose flags.
std::string_view DeflateMethodName(int flags);
std::string_view Deflate64MethodName(int flags);

} // namespace qm
