#include "archive/formats/zip/ZipHeaderCodec.h"

#include "archive/core/EngineNames.h"
#include "platform/Text.h"

#include <algorithm>

namespace qm {

namespace {
constexpr int kHostUnix = 3;
}

bool IsUtf8ZipName(std::string_view raw, std::uint16_t flags, int versionMadeBy) {
    if (flags & kFlagUtf8Name) return true;
    return (versionMadeBy >> 8) == kHostUnix && platform::IsValidUtf8(raw);
}

std::string ZipEntryName(std::string_view raw, std::uint16_t flags, int versionMadeBy,
                         bool translateOem) {
    return TranslateFileName(raw, translateOem && !IsUtf8ZipName(raw, flags, versionMadeBy));
}

TZipCentralHeader CentralFromLocal(const TZipLocalHeader& l) {
    TZipCentralHeader c{};
    c.Signature = kZipCentralSig;
    c.VersionNeeded = l.VersionNeeded;
    c.Flags = l.Flags;
    c.Method = l.Method;
    c.DosDateTime = l.DosDateTime;
    c.Crc32 = l.Crc32;
    c.PackedSize = l.PackedSize;
    c.UnpackedSize = l.UnpackedSize;
    c.NameLength = l.NameLength;
    c.ExtraLength = l.ExtraLength;
    return c;
}

std::uint16_t NameFlags(std::string_view storedName) {
    const bool ascii = std::all_of(storedName.begin(), storedName.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && platform::IsValidUtf8(storedName) ? kFlagUtf8Name : 0;
}

} // namespace qm
