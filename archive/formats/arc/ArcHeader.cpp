/*
 * Decodes one header at a given offset and builds entry paths; folder nesting lives only in the
 * caller's prefix string, so headers must be named in file order with the same string.
 */
#include "archive/formats/arc/ArcHeader.h"

#include "archive/core/EngineNames.h"

#include <array>
#include <cstring>

namespace qm {
std::string ArcEntryName(const TArcHeader& header, std::string& prefix, bool translateOem) {
    const std::string name = TranslateFileName(header.FileName, translateOem);
    if (!header.IsFolder()) return prefix + name;
    // With prefix "A\" and folder "B", prefix becomes "A\B\"; nothing here shortens it again when
    // a folder ends.
    prefix += name + '\\';
    return prefix;
}

HeaderRead ArcReadHeader(const ReadAtFn& readAt, std::int64_t offset, TArcHeader& header) {
    std::array<std::uint8_t, kArcHeaderSize> b{};
    header = {};
    header.Offset = offset;
    const std::size_t got = readAt(offset, b.data(), b.size());
    if (got == 0) return HasByteBefore(readAt, offset) ? HeaderRead::End : HeaderRead::Cut;
    header.Marker = b[0];
    if (header.Marker != kArcMarker) return HeaderRead::Bad;
    if (got == 1) return HeaderRead::End;
    header.Method = b[1];
    // Tested before the length check, so a two-byte end mark is not taken for a cut header.
    if (header.Method == 0) return HeaderRead::End;
    const std::size_t size = header.Method == 1 ? kArcStoredOldHeaderSize : kArcHeaderSize;
    if (got < size) return HeaderRead::Cut;
    const auto* name = reinterpret_cast<const char*>(b.data() + kArcNameAt);
    header.FileName.assign(name, strnlen(name, kArcNameSize));
    header.PackedSize = Get32(b.data() + kArcPackedSizeAt);
    header.FileDate = Get16(b.data() + 19);
    header.FileTime = Get16(b.data() + 21);
    header.FileCrc = Get16(b.data() + 23);
    // In a method-1 header, byte 25 is already the entry's data.
    header.UnpackedSize = header.Method == 1 ? header.PackedSize : Get32(b.data() + 25);
    header.DataPos = offset + static_cast<std::int64_t>(size);
    return HeaderRead::Ok;
}

} // namespace qm
