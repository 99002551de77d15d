/*
 * Reads text fields from a stream, converts attribute sets to bits, computes whole percentages and
 * picks deflate method names. No state is kept between calls; the two readers move the caller's
 * offset instead, so consecutive fields can be read by repeated calls. The percentages are worked
 * out in double, where the multiplication by 100 cannot overflow as it could in 32 bits.
 */
#include "archive/core/EngineUtils.h"

#include "archive/core/Stream32.h"

#include <array>
#include <cmath>
#include <cstring>

namespace qm {

namespace {
// The length is bounded by size, so a field filled to its end without a zero is taken whole.
std::string UpToZero(const char* bytes, std::size_t size) {
    return std::string(bytes, strnlen(bytes, size));
}
} // namespace

void ReadZStringAt(TStream32& stream, std::int64_t& offset, std::string& s) {
    // The buffer starts zeroed, so bytes that a short read leaves unfilled end the string.
    std::array<char, 256> buffer{};
    stream.SetPosition(offset);
    stream.Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    s = UpToZero(buffer.data(), buffer.size());
    // The extra 1 steps over the terminating zero: "abc" read at offset 10 leaves the offset at
    // 14.
    offset += static_cast<std::int64_t>(s.size()) + 1;
}

int ReadStringAt(TStream32& stream, std::int64_t& offset, std::uint8_t length, std::string& s) {
    std::array<char, 256> buffer{};
    stream.SetPosition(offset);
    stream.Read(buffer.data(), length);
    s = UpToZero(buffer.data(), length);
    // The field has a fixed width, so the offset moves by all of it even when a zero ends the text
    // earlier.
    offset += length;
    return length;
}

bool BytesEqual(const void* a, const void* b, std::size_t length) {
    // With length 0 the pointers are not touched and the blocks count as equal.
    return length == 0 || std::memcmp(a, b, length) == 0;
}

void MoveBytes(const void* source, void* dest, std::size_t count) {
    // The two blocks may overlap, which memmove allows and memcpy does not.
    if (count) std::memmove(dest, source, count);
}

bool IsGzipSignature(std::uint16_t w) {
    return w == 0x1E1F || w == 0x8B1F || w == 0x9D1F || w == 0x9E1F || w == 0xA01F;
}

int AttrSetToMask(TarcFileAttrs attrs) {
    // Indexed by TarcFileAttr, so the order must follow that enumeration.
    static constexpr std::array<int, 7> kBits = {0,          faReadOnly,  faHidden, faSysFile,
                                                 faVolumeID, faDirectory, faArchive};
    int mask = 0;
    for (int a = fsZeroAttr; a <= fsArchive; ++a)
        if (HasAttr(attrs, static_cast<TarcFileAttr>(a))) mask |= kBits[a];
    return mask;
}

int MaskFileAttr(int attr) {
    return attr &
           (faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive | faNormal);
}

int PercentOfDouble(double part, double whole) {
    // Written as a negated comparison so that a NaN whole also gives 0.
    if (!(whole > 0)) return 0;
    const double p = std::round(part * 100.0 / whole);
    return p < 0 ? 0 : p > 100 ? 100 : static_cast<int>(p);
}

int Percent(std::uint32_t part, std::uint32_t whole) {
    return PercentOfDouble(part, whole);
}

int RatioPercent(double packed, double unpacked) {
    // Both guards give 0 for an empty or a grown entry. Otherwise 25 packed from 100 gives 75, the
    // share saved and not the share left.
    if (!(unpacked > 0) || !(packed < unpacked)) return 0;
    return static_cast<int>(std::round((unpacked - packed) * 100.0 / unpacked));
}

int CompressionRatio(std::int64_t packed, std::int64_t unpacked) {
    return RatioPercent(static_cast<double>(packed), static_cast<double>(unpacked));
}

int CompressionRatio32(std::uint32_t packed, std::uint32_t unpacked) {
    return RatioPercent(packed, unpacked);
}

namespace {
// The value is compared whole, so callers pass the option bits alone: 2 picks names[1], while 2
// with some other bit set falls to names[0].
std::string_view ByDeflateFlags(int flags, const std::array<std::string_view, 4>& names) {
    switch (flags) {
    case 2:
        return names[1];
    case 4:
        return names[2];
    case 6:
        return names[3];
    default:
        return names[0];
    }
}
} // namespace

std::string_view DeflateMethodName(int flags) {
    return ByDeflateFlags(flags, {"DeflateN", "DeflateX", "DeflateF", "DeflateS"});
}

std::string_view Deflate64MethodName(int flags) {
    return ByDeflateFlags(flags, {"Def-64N", "Def-64X", "Def-64F", "Def-64S"});
}

} // namespace qm
