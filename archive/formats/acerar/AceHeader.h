#pragma once
// The headers of an ACE archive (little-endian): the main header at the archive start
// and a file header per entry part, each after 2 bytes of CRC and 2 of size.
#include "archive/formats/HeaderSource.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::size_t kAceMainHeaderRead = 31;
inline constexpr std::size_t kAceFileHeaderSize = 35;
inline constexpr std::uint8_t kAceFileBlock = 1;
inline constexpr std::uint32_t kAceAttrFolder = 0x10;
inline constexpr std::uint16_t kAceContinuedFromPrevious = 0x1000;
inline constexpr std::uint16_t kAceContinuesInNext = 0x2000;
inline constexpr std::uint16_t kAcePassword = 0x4000;

struct TAceMainHeader {
    std::uint16_t HeadSize = 0;
    std::uint8_t VersionCreated = 0;
    // Where the first file header starts.
    std::int64_t FirstHeader = 0;
};
// The main header at offset; false when its 31 bytes are not there.
bool ReadAceMainHeader(const ReadAtFn& readAt, std::int64_t offset, TAceMainHeader& main);

struct TAceFileHeader {
    std::int64_t Offset = 0;
    std::uint16_t HeadSize = 0;
    std::uint8_t HeadType = 0;
    std::uint16_t HeadFlags = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint32_t FileTime = 0;
    std::uint32_t FileAttributes = 0;
    std::uint32_t FileCrc = 0;
    std::uint32_t TechInfo = 0;
    std::string FileName;

    bool IsFile() const { return HeadType == kAceFileBlock; }
    bool IsFolder() const { return (FileAttributes & kAceAttrFolder) != 0; }
    // The method: the second byte of TechInfo.
    std::uint8_t Method() const { return static_cast<std::uint8_t>(TechInfo >> 8); }
    // Past the header and the packed data; always after Offset.
    std::int64_t Next() const { return Offset + 4 + HeadSize + PackedSize; }
};
// The header at offset, with a file header's name (cut at the end of the file); false
// when its 35 bytes are not there. Other header types keep their type and size only.
bool ReadAceFileHeader(const ReadAtFn& readAt, std::int64_t offset, TAceFileHeader& header);

} // namespace qm
