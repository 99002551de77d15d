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

std::uint16_t NameFlags(std::string_view storedName) {
    const bool ascii = std::all_of(storedName.begin(), storedName.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? 0 : kFlagUtf8Name;
}

} // namespace qm
