#pragma once
// The ARC header layout, shared by the reader and the lister (PAK archives use it
// too): a marker byte, the method, a 13-byte name, the sizes, date, time and CRC-16,
// then the entry's packed data. A method-1 header is 4 bytes shorter: it has no
// unpacked size (the data is stored).
#include "archive/formats/HeaderDamage.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::uint8_t kArcMarker = 0x1A;
inline constexpr std::uint8_t kArcFolder = 30;
inline constexpr std::uint8_t kArcEndOfFolder = 31;
inline constexpr std::size_t kArcHeaderSize = 29;
inline constexpr std::size_t kArcStoredOldHeaderSize = 25;
inline constexpr std::size_t kArcNameAt = 2;
inline constexpr std::size_t kArcNameSize = 13;
inline constexpr std::size_t kArcPackedSizeAt = 15;

struct TArcHeader {
    std::int64_t Offset = 0;
    std::uint8_t Marker = 0;
    std::uint8_t Method = 0;
    std::string FileName; // as stored, without a folder
    std::uint32_t PackedSize = 0;
    std::uint16_t FileDate = 0;
    std::uint16_t FileTime = 0;
    std::uint16_t FileCrc = 0;
    std::uint32_t UnpackedSize = 0;
    std::int64_t DataPos = 0;

    bool IsFolder() const { return Method == kArcFolder; }
    // The DOS date-time, time in the low word.
    std::uint32_t DosDateTime() const { return (std::uint32_t(FileDate) << 16) | FileTime; }
    // A folder's headers follow its own: it counts as having no data.
    std::int64_t NextPos() const { return DataPos + (IsFolder() ? 0 : PackedSize); }
};

// ArcEntryName: the entry's name in the engine's form below the folders met so far
// (prefix). A folder header adds itself to prefix and names it, with a trailing '\'.
std::string ArcEntryName(const TArcHeader& header, std::string& prefix, bool translateOem);

// Reads the header at offset. End: method 0 (the end of the archive), a lone marker
// byte at the end of the file, or the end of the file where a header would begin, as
// the peers take it; Bad: a wrong marker; Cut: a header cut short, or the data before
// offset.
HeaderRead ArcReadHeader(const ReadAtFn& readAt, std::int64_t offset, TArcHeader& header);

} // namespace qm
