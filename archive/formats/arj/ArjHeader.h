#pragma once
// The ARJ header layout, read the same way by the reader and the lister: a basic
// header (id, size, a fixed part, the name and the comment), its CRC, then extended
// headers until one of size 0, then the entry's packed data.
#include "archive/core/DateTime.h"
#include "archive/formats/HeaderDamage.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::uint16_t kArjHeaderId = 0xEA60;
// The largest basic header the format allows.
inline constexpr std::uint16_t kArjMaxBasicHeader = 2600;

// Flags.
inline constexpr std::uint8_t kArjGarbled = 0x01;
inline constexpr std::uint8_t kArjVolume = 0x04;   // continues in the next volume
inline constexpr std::uint8_t kArjExtFile = 0x08;  // continued from the previous volume

enum TArjFileType : std::uint8_t {
    aftBinary = 0,
    aftText = 1,
    aftMain = 2,
    aftFolder = 3,
    aftLabel = 4,
};

struct TArjHeader {
    std::int64_t Offset = 0; // of the header id
    std::uint16_t HeaderId = 0;
    std::uint16_t BasicHeaderSize = 0;
    std::uint8_t FirstHeaderSize = 0;
    std::uint8_t ArchiverVersion = 0;
    std::uint8_t MinVersion = 0;
    std::uint8_t HostOs = 0;
    std::uint8_t Flags = 0;
    std::uint8_t Method = 0;
    std::uint8_t FileType = 0;
    std::uint8_t PasswordModifier = 0;
    std::uint32_t FileDate = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint32_t FileCrc = 0;
    std::uint16_t FileSpecPosition = 0;
    std::uint16_t AccessMode = 0;
    std::string FileName; // as stored
    std::int64_t DataPos = 0; // after the extended headers

    // FileDate as Unix seconds and as a local date: hosts with Unix clocks (UNIX,
    // NeXT) store seconds since 1970 there, the others a DOS date-time.
    bool HoldsUnixTime() const;
    std::int64_t UnixTime() const;
    TDateTime Date() const;
    // Where the next header begins.
    std::int64_t NextPos() const { return DataPos + PackedSize; }
};

// Reads the header at offset: End at the end marker (basic header size 0), Bad where
// no ARJ header is or one too large, with its name outside it or its CRC wrong. The
// whole basic header is read, the name at FirstHeaderSize + 4, and the extended
// headers are skipped to the data.
HeaderRead ArjReadHeader(const ReadAtFn& readAt, std::int64_t offset, TArjHeader& header);

} // namespace qm
