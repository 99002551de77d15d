#pragma once
// The blocks of a RAR 4 archive (little-endian): the 7-byte marker, the archive
// header and the blocks after it, of which file blocks carry an entry.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm::platform::rarlib {

using RarReadAt = std::function<std::size_t(std::int64_t offset, void* buffer, std::size_t count)>;

inline constexpr std::size_t kRarMarkerSize = 7;
inline constexpr std::size_t kRarArchiveHeaderSize = 13;
inline constexpr std::size_t kRarBlockSize = 32;
inline constexpr std::uint8_t kRarFileBlock = 0x74;
inline constexpr std::uint8_t kRarCommentBlock = 0x75;
inline constexpr std::uint8_t kRarEndBlock = 0x7B;
inline constexpr std::uint16_t kRarHasData = 0x8000;
inline constexpr std::uint16_t kRarSkipIfUnknown = 0x4000;
inline constexpr std::uint16_t kRarSplitBefore = 0x0001;
inline constexpr std::uint16_t kRarSplitAfter = 0x0002;
inline constexpr std::uint16_t kRarEncrypted = 0x0004;
// The file block's name field holds the name's Unicode form (FileName is then UTF-8).
inline constexpr std::uint16_t kRarUnicodeName = 0x0200;
// Archive header flags.
inline constexpr std::uint16_t kRarVolume = 0x0001;
inline constexpr std::uint16_t kRarNewNumbering = 0x0010;
inline constexpr std::uint16_t kRarHeadersEncrypted = 0x0080;

enum class RarSignature { None, Rar4, Rar5 };
RarSignature ReadRarSignature(const RarReadAt& readAt, std::int64_t offset);

struct RarArchiveHeader {
    std::uint16_t HeadFlags = 0;
};
// The archive header after the marker at offset; false when fewer than 13 bytes.
bool ReadRarArchiveHeader(const RarReadAt& readAt, std::int64_t offset, RarArchiveHeader& header);

// A name field of a block with kRarUnicodeName as UTF-8: the Unicode form packed after
// the plain name's zero byte, or the whole field when it has no zero byte.
std::string RarUnicodeName(std::string_view field);

struct RarBlock {
    std::int64_t Offset = 0;
    std::uint8_t HeadType = 0;
    std::uint16_t HeadFlags = 0;
    std::uint16_t HeadSize = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint8_t HostOS = 0;
    std::uint32_t FileCrc = 0;
    std::uint32_t FileTime = 0;
    std::uint8_t UnpackVersion = 0;
    std::uint8_t Method = 0;
    std::uint16_t NameLength = 0;
    std::uint32_t FileAttributes = 0;
    std::string FileName;

    // Where the next block starts: past the header, and past the data when there is
    // some or the block is of a type that says so.
    std::int64_t Next() const;
    bool IsFolder() const;
};

// The block at offset (32 bytes read, missing ones zero; a file block's name after
// them). False when not even the 7-byte base header is there.
bool ReadRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block);

enum class RarBlockRead {
    Ok,
    End, // the end block, or the end of the file after a whole block
    Bad, // a header whose CRC is wrong, or shorter than its fixed part
    Cut, // the file ends inside the header, or inside the data before it
};

// The block at offset, its header checked against its CRC.
RarBlockRead ReadCheckedRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block);

// The name of volume number (0 is the first) of a set whose first volume is first.
std::string RarVolumeName(const std::string& first, int number, bool newNumbering);

} // namespace qm::platform::rarlib
