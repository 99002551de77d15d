#include "archive/formats/ha/HaWalk.h"

#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"

#include <algorithm>
#include <any>
#include <array>
#include <ctime>
#include <optional>

namespace qm {
namespace {

// The frame reads an entry's fixed fields into a block that begins one byte before
// the entry (the first block starts on the archive header's last byte).
using HaWalkState = std::array<std::uint8_t, 18>;
constexpr std::int64_t kFirstBlock = 3;

// The zero-terminated text at offset, whole, and where it ends (past the zero). Empty
// when the file ends before the zero.
std::optional<std::pair<std::string, std::int64_t>> ReadZString(TZipLister& lister,
                                                                std::int64_t offset) {
    std::string text;
    std::array<char, 256> chunk{};
    for (;;) {
        const std::size_t got = lister.ReadAt(offset, chunk.data(), chunk.size());
        if (got == 0) return std::nullopt;
        const auto end = std::find(chunk.begin(), chunk.begin() + got, '\0');
        const auto length = static_cast<std::size_t>(end - chunk.begin());
        text.append(chunk.data(), length);
        offset += static_cast<std::int64_t>(length);
        if (end != chunk.begin() + got) return std::make_pair(text, offset + 1);
    }
}

} // namespace

void PrepareHaWalk(TZipLister& lister) {
    auto& block = lister.WalkState.emplace<HaWalkState>();
    lister.headerSize_ = block.size();
    lister.header_ = block.data();
    lister.position_ = kFirstBlock;
}

void HaWalkStep(TZipLister& lister) {
    const std::uint8_t* b = lister.header_;
    const auto path = ReadZString(lister, lister.position_);
    const auto name = path ? ReadZString(lister, path->second) : std::nullopt;
    if (!name) {
        lister.EndWalk();
        return;
    }
    const int versionMethod = b[1];
    const std::uint32_t packed = Get32(b + 2), unpacked = Get32(b + 6), crc = Get32(b + 10);
    TakeName(lister, name->first);
    CountAndReport(lister, packed, unpacked, lister.headerStart_, [&](TArchiveEntry& e) {
        e.Date = UnixToDateTime(std::time(nullptr));
        e.VersionMadeBy = e.VersionNeeded = versionMethod >> 4;
        e.PackedSize = packed;
        e.UnpackedSize = unpacked;
        e.Crc = crc;
        e.Method = versionMethod & 0x0F;
        e.MethodName = lister.GetMethodName(e.Method, 0);
        e.Attr = e.InternalAttr = faArchive;
        e.Ratio = CompressionRatio(packed, unpacked);
    });
    // The system information's length byte and its two bytes, then the data; the next
    // block begins on the data's last byte.
    lister.position_ = name->second + 2 + static_cast<std::int64_t>(packed);
}

} // namespace qm
