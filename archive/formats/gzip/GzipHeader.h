#pragma once
// The gzip member header (and the .Z file's first bytes) as the reader and the lister
// read them, and the entry name both give the file inside.
#include "archive/formats/HeaderSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::uint8_t kGzipFlagText = 0x01;
inline constexpr std::uint8_t kGzipFlagHeaderCrc = 0x02;
inline constexpr std::uint8_t kGzipFlagExtra = 0x04;
inline constexpr std::uint8_t kGzipFlagName = 0x08;
inline constexpr std::uint8_t kGzipFlagComment = 0x10;
inline constexpr std::uint8_t kGzipFlagPassword = 0x20;
inline constexpr std::uint16_t kGzipSignature = 0x8B1F;
inline constexpr std::uint16_t kGzipOldSignature = 0x9E1F;
inline constexpr std::uint16_t kLzwSignature = 0x9D1F;
// Stored names are cut to this many bytes.
inline constexpr std::size_t kGzipMaxName = 255;

struct GzipHeader {
    std::array<std::uint8_t, 10> Fixed{};
    std::uint16_t Signature = 0;
    std::uint8_t Method = 0;
    std::uint8_t Flags = 0;
    std::uint32_t ModTime = 0;
    std::uint8_t ExtraFlags = 0;
    std::uint16_t ExtraLength = 0; // 0 without an extra field
    bool HasName = false;
    std::string Name;              // FNAME as stored, at most kGzipMaxName bytes
    std::int64_t DataStart = 0;    // the first byte after the header's fields
    std::uint32_t Crc32 = 0;       // the file's last 8 bytes (gzip only)
    std::uint32_t UncompressedSize = 0;

    // A member of a gzip file (not .Z or the unsupported methods).
    bool IsGzip() const { return Signature == kGzipSignature || Signature == kGzipOldSignature; }
};


// Reads the header at offset 0 of a file of archiveSize bytes: the fixed ten bytes and,
// for gzip, the extra field, the name (the data begins after its real end, however
// long), the comment and the header CRC, which are skipped, and the trailer. False
// when the signature is not one of the family's.
bool ReadGzipFields(const ReadAtFn& readAt, std::int64_t archiveSize, GzipHeader& header);

// The header of a member this system writes: deflate, FNAME only, no extra flags,
// OS 0, then name (cut to kGzipMaxName bytes) and its zero byte.
std::string GzipMemberHeader(std::uint32_t modTime, const std::string& name);

// The name of the file inside: FNAME's last path component, or the archive's file
// name without its extension (a gzip) or with it (.Z and the others); then a ".tgz"
// becomes ".tar", an extension equal to the archive's is cut, and FTEXT adds ".txt".
// Slashes and backslashes both separate paths.
std::string GzipEntryName(const GzipHeader& header, const std::string& archiveFile);

} // namespace qm
