/*
 * Reads and writes the octal number fields of tar headers and tells a header from other blocks by
 * comparing its stored checksum with a computed one.
 */
#include "archive/formats/tar/Octal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

std::uint64_t OctalToInt(std::string_view s) {
    std::uint64_t value = 0;
    for (const char c : s)
        if (c >= '0' && c <= '7') value = value * 8 + static_cast<std::uint64_t>(c - '0');
    return value;
}

void IntToOctal(std::uint64_t value, int width, bool terminate, char* buffer) {
    if (width <= 0) return;
    // Digits are laid down from the right: 9 with width 4 gives "011" and then the closing
    // character.
    for (int i = width - 2; i >= 0; --i, value >>= 3)
        buffer[i] = static_cast<char>('0' + (value & 7));
    buffer[width - 1] = terminate ? '\0' : ' ';
}

namespace {
constexpr int kChecksumAt = 148, kChecksumSize = 8;
}

std::uint32_t TarHeaderSum(const std::uint8_t* block) {
    // All bytes in one plain run, then the checksum field's bytes exchanged for spaces.
    std::uint32_t sum = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, summed into two 64-bit halves.
    const __m128i zero = _mm_setzero_si128();
    __m128i halves = zero;
    for (int i = 0; i < 512; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        // The sum of absolute differences from zero is the plain sum of each 8 bytes. The total is
        // at most 512 * 255 = 130560, so the low 32 bits of each half are enough.
        halves = _mm_add_epi64(halves, _mm_sad_epu8(bytes, zero));
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
#else
    for (int i = 0; i < 512; ++i)
        sum += block[i];
#endif
    for (int i = kChecksumAt; i < kChecksumAt + kChecksumSize; ++i)
        sum -= block[i];
    return sum + kChecksumSize * 32u;
}

// An all-zero block is refused: its field reads as 0, but the sum is 8 * 32 = 256.
bool IsTarHeader(const std::uint8_t* block) {
    const std::string_view field(reinterpret_cast<const char*>(block + kChecksumAt), kChecksumSize);
    return OctalToInt(field) == TarHeaderSum(block);
}

} // namespace qm
