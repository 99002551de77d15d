#include "archive/codecs/Crc32Block.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QM_CRC32_FOLD 1
#include <immintrin.h>
#define QM_NARROW __attribute__((target("pclmul")))
#define QM_WIDE __attribute__((target("pclmul,avx2,vpclmulqdq")))
#endif

namespace qm {

std::uint32_t Crc32Block(std::uint32_t reg, const std::uint8_t* data, std::size_t length) {
    using namespace crc_detail;
    std::size_t done = length & ~std::size_t{15};
    if (done >= kWideFoldMinimum && CanFoldCrc32Wide())
        reg = FoldCrc32Wide(reg, data, done);
    else if (done >= kFoldMinimum && CanFoldCrc32())
        reg = FoldCrc32(reg, data, done);
    else
        done = 0;
    // zlib works on the complemented value.
    if (length > done)
        reg =
            ~static_cast<std::uint32_t>(::crc32_z(~reg & 0xFFFFFFFFu, data + done, length - done));
    return reg;
}

namespace crc_detail {

#ifdef QM_CRC32_FOLD
namespace {

// Constants of the reflected polynomial 0xEDB88320, each (x^n mod P) bit-reflected and
// shifted left by one, in pairs (n = d + 32, n = d - 32) that fold a 128-bit lane
// forward by d bits: across 128, 64, 32 and 16 bytes; n = 64 folds 64 bits into 32.
// The Barrett pair is P itself (33 bits, reflected) and floor(x^64 / P), reflected.
constexpr std::uint64_t kFold128Low = 0x1E88EF372, kFold128High = 0x14A7FE880;
constexpr std::uint64_t kFold64Low = 0x154442BD4, kFold64High = 0x1C6E41596;
constexpr std::uint64_t kFold32Low = 0x0F1DA05AA, kFold32High = 0x15A546366;
constexpr std::uint64_t kFold16Low = 0x1751997D0, kFold16High = 0x0CCAA009E;
constexpr std::uint64_t kFold8 = 0x163CD6124;
constexpr std::uint64_t kPolynomial = 0x1DB710641, kQuotient = 0x1F7011641;

QM_NARROW inline __m128i Pair(std::uint64_t low, std::uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

QM_NARROW inline __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// lane times the pair (low half by low, high half by high), added to next.
QM_NARROW inline __m128i Fold(__m128i lane, __m128i pair, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, pair, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, pair, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the remaining 16-byte steps into x and reduces it to the register.
QM_NARROW inline std::uint32_t Finish(__m128i x, const std::uint8_t* data,
                                      const std::uint8_t* end) {
    const __m128i by16 = Pair(kFold16Low, kFold16High);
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

// The same on two 128-bit lanes at once.
QM_WIDE inline __m256i Pair2(std::uint64_t low, std::uint64_t high) {
    const auto l = static_cast<long long>(low), h = static_cast<long long>(high);
    return _mm256_set_epi64x(h, l, h, l);
}

QM_WIDE inline __m256i Load2(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

QM_WIDE inline __m256i Fold2(__m256i lanes, __m256i pairs, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(lanes, pairs, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(lanes, pairs, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

} // namespace

bool CanFoldCrc32() {
    static const bool can = __builtin_cpu_supports("pclmul");
    return can;
}

bool CanFoldCrc32Wide() {
    static const bool can =
        CanFoldCrc32() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    return can;
}

QM_NARROW std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length) {
    const std::uint8_t* const end = data + length;
    __m128i lane0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    if (length < 64) return Finish(lane0, data + 16, end);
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
    return Finish(x, data, end);
}

QM_WIDE std::uint32_t FoldCrc32Wide(std::uint32_t reg, const std::uint8_t* data,
                                    std::size_t length) {
    const std::uint8_t* const end = data + length;
    const __m256i first = _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg)));
    __m256i lanes0 = _mm256_xor_si256(Load2(data), first);
    __m256i lanes1 = Load2(data + 32), lanes2 = Load2(data + 64), lanes3 = Load2(data + 96);
    data += 128;
    const __m256i by128 = Pair2(kFold128Low, kFold128High);
    for (; end - data >= 128; data += 128) {
        lanes0 = Fold2(lanes0, by128, Load2(data));
        lanes1 = Fold2(lanes1, by128, Load2(data + 32));
        lanes2 = Fold2(lanes2, by128, Load2(data + 64));
        lanes3 = Fold2(lanes3, by128, Load2(data + 96));
    }
    const __m256i by32 = Pair2(kFold32Low, kFold32High);
    __m256i x = Fold2(lanes0, by32, lanes1);
    x = Fold2(x, by32, lanes2);
    x = Fold2(x, by32, lanes3);
    const __m128i low = _mm256_castsi256_si128(x), high = _mm256_extracti128_si256(x, 1);
    return Finish(Fold(low, Pair(kFold16Low, kFold16High), high), data, end);
}

#else

bool CanFoldCrc32() {
    return false;
}
bool CanFoldCrc32Wide() {
    return false;
}
std::uint32_t FoldCrc32(std::uint32_t reg, const std::uint8_t*, std::size_t) {
    return reg;
}
std::uint32_t FoldCrc32Wide(std::uint32_t reg, const std::uint8_t*, std::size_t) {
    return reg;
}

#endif

} // namespace crc_detail
} // namespace qm
