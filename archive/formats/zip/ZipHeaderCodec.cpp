/*
 * Turns stored entry names into text and sets the record fields that tell readers how a name is
 * encoded. On reading, a valid Unicode Path block wins over the stored bytes, which are otherwise
 * decoded by flag and host. On writing, NameFlags and MarkNameHost mark the same kind of name in
 * two places, the flags and the host byte.
 */
#include "archive/formats/zip/ZipHeaderCodec.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/NameCodec.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>

namespace qm {

namespace {

// The casts to unsigned keep a byte above 0x7F from being sign-extended. The caller makes sure
// that at + 1 lies inside s.
std::uint16_t Le16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                      static_cast<std::uint8_t>(s[at + 1]) << 8);
}

// The UTF-8 name of a whole Unicode Path block (version 1) whose CRC is the stored
// name's.
std::optional<std::string_view> UnicodePath(std::string_view raw, std::string_view extra) {
    const auto block = FindExtraBlock(extra, kUnicodePathExtraId);
    if (!block || !block->Whole) return std::nullopt;
    const std::string_view data = block->Data;
    // One version byte and four CRC bytes come before the name.
    if (data.size() < 5 || data[0] != 1) return std::nullopt;
    std::uint32_t crc = kCrc32Start;
    UpdateCrc32(raw.data(), raw.size(), crc);
    const std::uint32_t stored = Le16(data, 1) | std::uint32_t{Le16(data, 3)} << 16;
    // UpdateCrc32 leaves out the final inversion. A mismatch means the block belongs to another
    // stored name, for example after a rename that left the block alone.
    if (~crc != stored) return std::nullopt;
    return data.substr(5);
}

} // namespace

std::string ZipNameText(std::string_view raw, std::uint16_t flags, int versionMadeBy,
                        bool translateOem, std::string_view extra) {
    // The block's text is UTF-8 by definition, so the entry's own host and flags are not
    // consulted.
    if (const auto unicode = UnicodePath(raw, extra))
        return DecodeArchiveText(atZip, *unicode, {-1, true}, translateOem);
    return DecodeArchiveText(atZip, raw, {versionMadeBy >> 8, (flags & kFlagUtf8Name) != 0},
                             translateOem);
}

std::string ZipEntryName(std::string_view raw, std::uint16_t flags, int versionMadeBy,
                         bool translateOem, std::string_view extra) {
    return SlashToBackslash(ZipNameText(raw, flags, versionMadeBy, translateOem, extra));
}

void MarkNameHost(TZipCentralHeader& c, std::string_view storedName, bool folder) {
    if (!HasNonAscii(storedName)) return;
    // Only the high byte, the host, changes: 0x0014 becomes 0x0314.
    c.VersionMadeBy = static_cast<std::uint16_t>(kZipHostUnix << 8 | (c.VersionMadeBy & 0xFF));
    const std::uint32_t mode = folder ? 040755 : (c.ExternalAttr & faReadOnly) ? 0100444 : 0100644;
    // The low half keeps the DOS attributes: 0x20 on a writable file becomes 0x81A40020.
    c.ExternalAttr = (c.ExternalAttr & 0xFFFF) | mode << 16;
}

// Fields a local header does not have, such as the local header offset, stay zero for the caller
// to fill.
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

// The bytes C3 A9 give the flag; a lone E9 is not valid UTF-8 and gives 0, as do ASCII and empty
// names.
std::uint16_t NameFlags(std::string_view storedName) {
    const bool ascii = std::all_of(storedName.begin(), storedName.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && platform::IsValidUtf8(storedName) ? kFlagUtf8Name : 0;
}

} // namespace qm
