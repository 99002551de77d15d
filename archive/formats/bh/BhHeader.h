#pragma once
// The BH entry header, read by the reader and the lister and written by the writer.
// An archive is a run of entries: the 37-byte header, the name, extra data, the
// packed data. Little-endian, offsets from the entry's start:
//   0 Signature (4, 'B' 'H' 5 7)   4 TotalHeaderSize (2: 37 + name + extra; 0 ends)
//   6 HeaderSize (1, 37)   7 VersionMajor (1)   8 VersionMinor (1)
//   9 Flags (1, bit 0 encrypted)   10 Method (1)   11 FileDate (4, DOS)
//   15 PackedSize (4, with the 12-byte encryption header)   19 UnpackedSize (4)
//   23 FileCrc (4, CRC-32)   27 Attribute (2, 0x10 a folder)   29 Reserved (4)
//   33 NameLength (2)   35 ExtraLength (2)   37 FileName   then ExtraData
#include "archive/formats/HeaderDamage.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::size_t kBhFixedSize = 37;
inline constexpr std::uint32_t kBhSignature = 0x07054842;
inline constexpr std::uint8_t kBhEncrypted = 0x01;
inline constexpr std::uint32_t kBhCryptHeaderSize = 12;

struct TBhHeader {
    std::int64_t Offset = 0;
    std::uint8_t VersionMajor = 4;
    std::uint8_t VersionMinor = 8;
    std::uint8_t Flags = 0;
    std::uint8_t Method = 0;
    std::uint32_t FileDate = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint32_t FileCrc = 0;
    std::uint16_t Attribute = 0x20;
    std::uint16_t ExtraLength = 0;
    std::string FileName;

    bool Encrypted() const { return (Flags & kBhEncrypted) != 0; }
    bool IsFolder() const { return (Attribute & 0x10) != 0; }
    std::int64_t DataPos() const {
        return Offset + std::int64_t(kBhFixedSize + FileName.size() + ExtraLength);
    }
    std::int64_t NextPos() const { return DataPos() + PackedSize; }
    // The packed bytes the decoders read: without the encryption header.
    std::uint32_t DataSize() const {
        return Encrypted() && PackedSize >= kBhCryptHeaderSize ? PackedSize - kBhCryptHeaderSize
                                                               : PackedSize;
    }
};

// BhReadHeader: the header at offset with its name. End: the end of the file where a
// header would begin, or a TotalHeaderSize of 0 with nothing after that header's fixed
// part; Bad: another signature, sizes that contradict each other, an encrypted entry
// too short for its encryption header, or bytes that are no header; Cut: the file
// ends inside the header, or the data before it ran past the end.
HeaderRead BhReadHeader(const ReadAtFn& readAt, std::int64_t offset, TBhHeader& header);

// The header's bytes, name included (NameLength from the name; no extra data).
std::string BhWriteHeader(const TBhHeader& header);

} // namespace qm
