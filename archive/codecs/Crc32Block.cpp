#include "archive/codecs/Crc32Block.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QM_CRC32_FOLD 1
#include <immintrin.h>
#endif

namespace qm {

std::uint32_t Crc32Block(std::uint32_t reg, const std::uint8_t* data, std::size_t length) {
    if (length >= crc_detail::kFoldMinimum && crc_detail::CanFoldCrc32()) {
        const std::size_t whole = length & ~std::size_t{15};
        reg = crc_detail::FoldCrc32(reg, data, whole);
        data += whole;
        length -= whole;
    }
    // zlib works on the complemented value.
    if (length > 0) reg = ~static_cast<std::uint32_t>(::crc32_z(~reg & 0xFFFFFFFFu, data, length));
    return reg;
}

namespace crc_detail {

#ifdef QM_CRC32_FOLD
namespace {

// Constants of the reflected polynomial 0xEDB88320, each (x^n mod P) bit-reflected and
// shifted left by one: n = 544 and 480 fold a lane across 64 bytes, n = 160 and 96
// across 16 bytes, n = 64 folds 64 bits into 32. The Barrett pair is P itself (33
// bits, reflected) and floor(x^64 / P), reflected.
constexpr std::uint64_t kFold64Low = 0x154442BD4, kFold64High = 0x1C6E41596;
constexpr std::uint64_t kFold16Low = 0x1751997D0, kFold16High = 0x0CCAA009E;
constexpr std::uint64_t kFold8 = 0x163CD6124;
constexpr std::uint64_t kPolynomial = 0x1DB710641, kQuotient = 0x1F7011641;

__attribute__((target("pclmul"))) inline __m128i Pair(std::uint64_t low, std::uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// lane * (low, high) folded forward and added to next.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i lane, __m128i constants,
                                                      __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul"))) inline __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

} // namespace

bool CanFoldCrc32() {
    static const bool can = __builtin_cpu_supports("pclmul");
    return can;
}

__attribute__((target("pclmul"))) std::uint32_t
FoldCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length) {
    const std::uint8_t* const end = data + length;
    __m128i lane0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i lane1 = Load(data + 16), lane2 = Load(data + 32), lane3 = Load(data + 48);
    data += 64;
    const __m128i by64 = Pair(kFold64Low, kFold64High);
    for (; end - data >= 64; data += 64) {
        lane0 = Fold(lane0, by64, Load(data));
        lane1 = Fold(lane1, by64, Load(data + 16));
        lane2 = Fold(lane2, by64, Load(data + 32));
        lane3 = Fold(lane3, by64, Load(data + 48));
    }
    const __m128i by16 = Pair(kFold16Low, kFold16High);
    __m128i x = Fold(lane0, by16, lane1);
    x = Fold(x, by16, lane2);
    x = Fold(x, by16, lane3);
    for (; data < end; data += 16)
        x = Fold(x, by16, Load(data));

    // 128 bits to 64: the low half times x^96 mod P added to the high half.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, by16, 0x10));
    // 64 bits to 32 and a 32-bit remainder: the low 32 bits times x^64 mod P.
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), Pair(kFold8, 0), 0x00));
    // Barrett reduction: q = (x mod x^32) * floor(x^64 / P), then x + (q mod x^32) * P.
    const __m128i barrett = Pair(kPolynomial, kQuotient);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    x = _mm_xor_si128(x, q);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

#else

bool CanFoldCrc32() {
    return false;
}
std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t*, std::size_t) {
    return reg;
}

#endif

} // namespace crc_detail
} // namespace qm
