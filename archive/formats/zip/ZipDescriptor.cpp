/*
 * Finds where an entry's packed data ends when its size is known only from the descriptor behind
 * it. The data is read in overlapping blocks, and at each byte position the stored packed size is
 * compared with the distance from the data's start. Only a position where both agree, together
 * with a signature or the end of the range, is accepted.
 */
#include "archive/formats/zip/ZipDescriptor.h"

#include "archive/formats/zip/ZipRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// The span marker counts too, since it is not among the kinds the loop tries.
bool IsRecordSignature(std::uint32_t value) {
    bool enciphered = false;
    for (int kind = zrLocal; kind <= zrEnd; ++kind)
        if (ClassifyZipSignature(value, kind, enciphered) == kind) return true;
    return value == kZipSpanMarker;
}

} // namespace

bool FindDataDescriptor(TStream32& source, std::int64_t dataStart, std::int64_t end,
                        TZipDataDescriptor& found) {
    constexpr std::int64_t kBlock = 65536;
    // A signed descriptor, or an unsigned one and the signature after it.
    constexpr std::int64_t kLook = 16;
    std::vector<std::uint8_t> data;
    for (std::int64_t at = dataStart; at < end; at += kBlock) {
        // The extra 16 bytes let a descriptor that starts at the last position of a block, 65535,
        // be seen whole. Positions from 65536 on are left to the next block, so none is tested
        // twice.
        const std::int64_t want = std::min(kBlock + kLook, end - at);
        data.resize(static_cast<std::size_t>(want));
        if (source.Seek64(at, soFromBeginning) != at) return false;
        const std::int32_t got = source.Read(data.data(), static_cast<std::int32_t>(want));
        if (got <= 0) return false;
        const auto n = static_cast<std::size_t>(got);
        const bool atEnd = at + got >= end;
        for (std::size_t i = 0; i + 12 <= n && static_cast<std::int64_t>(i) < kBlock; ++i) {
            const std::int64_t distance = at + static_cast<std::int64_t>(i) - dataStart;
            // The packed size field has 32 bits, so no descriptor further on could match.
            if (distance > 0xFFFFFFFFLL) return false;
            const std::uint8_t* p = &data[i];
            const auto here = at + static_cast<std::int64_t>(i);
            // For 100 packed bytes the signature stands at distance 100 and the field at p + 8
            // must hold 100.
            if (i + 16 <= n && Le32(p) == kZipSpanMarker && Le32(p + 8) == distance) {
                found = {Le32(p + 4), Le32(p + 8), Le32(p + 12), here + 16};
                return true;
            }
            // Without a signature of its own the sizes begin 4 bytes earlier, and what follows the
            // 12 bytes has to confirm the match.
            if (Le32(p + 4) == distance &&
                ((i + 16 <= n && IsRecordSignature(Le32(p + 12))) || (atEnd && i + 12 == n))) {
                found = {Le32(p), Le32(p + 4), Le32(p + 8), here + 12};
                return true;
            }
        }
        if (atEnd) break;
    }
    return false;
}

} // namespace qm
