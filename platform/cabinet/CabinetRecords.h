#pragma once
// The records at the front of a cabinet file (little-endian): the cabinet header with
// its optional reserve sizes and neighbour names, the folder records and the file
// records. Reads go through a caller's read-at function, which may return short.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::platform::cabinet {

using CabReadAt = std::function<std::size_t(std::int64_t offset, void* buffer, std::size_t count)>;

inline constexpr std::uint16_t kCabFlagPrevious = 0x0001;
inline constexpr std::uint16_t kCabFlagNext = 0x0002;
inline constexpr std::uint16_t kCabFlagReserve = 0x0004;
inline constexpr std::size_t kCabFixedHeaderSize = 36;
inline constexpr std::size_t kCabFolderRecordSize = 8;
inline constexpr std::size_t kCabFileRecordSize = 16;
// Folder indexes of file records that run across cabinets.
inline constexpr std::uint16_t kFolderContinuedFromPrevious = 0xFFFD;
inline constexpr std::uint16_t kFolderContinuedToNext = 0xFFFE;
inline constexpr std::uint16_t kFolderContinuedBoth = 0xFFFF;
// Longest neighbour or entry name taken; a longer one is cut there.
inline constexpr std::size_t kCabMaxName = 255;

struct CabinetHeader {
    std::uint32_t CabinetSize = 0;
    std::uint32_t FilesOffset = 0;
    std::uint8_t VersionMinor = 0;
    std::uint8_t VersionMajor = 0;
    std::uint16_t FolderCount = 0;
    std::uint16_t FileCount = 0;
    std::uint16_t CabFlags = 0;
    std::uint16_t SetID = 0;
    std::uint16_t CabinetIndex = 0;
    std::uint16_t HeaderReserveSize = 0;
    std::uint8_t FolderReserveSize = 0;
    std::uint8_t DataReserveSize = 0;
    std::string PreviousCabinet, PreviousDisk, NextCabinet, NextDisk;
    // Where the first folder record lies.
    std::int64_t FoldersOffset = 0;
};

struct CabinetFolder {
    std::uint32_t DataOffset = 0;
    std::uint16_t DataBlockCount = 0;
    std::uint16_t CompressionType = 0;
};

struct CabinetFileRecord {
    std::uint32_t FileSize = 0;
    std::uint32_t FolderOffset = 0;
    std::uint16_t FolderIndex = 0;
    std::uint16_t FileDate = 0;
    std::uint16_t FileTime = 0;
    std::uint16_t FileAttributes = 0;
    std::string EntryName;
    // Where the record after this one starts.
    std::int64_t NextOffset = 0;

    bool ContinuedFromPrevious() const {
        return FolderIndex == kFolderContinuedFromPrevious || FolderIndex == kFolderContinuedBoth;
    }
    bool ContinuedToNext() const {
        return FolderIndex == kFolderContinuedToNext || FolderIndex == kFolderContinuedBoth;
    }
};

struct CabinetDataBlock {
    std::uint32_t Checksum = 0; // 0: none stored
    std::uint16_t PackedBytes = 0;
    std::uint16_t UnpackedBytes = 0;
    // Where the block after this one starts.
    std::int64_t NextOffset = 0;
    // A checksum is stored and matches the block's sizes and data.
    bool Verified = false;
};

// The data block checksum: the bytes as little-endian words XORed together into seed,
// the last one to three bytes taken high to low. A block's is that of its data, taken
// on over its two sizes.
std::uint32_t CabBlockChecksum(const std::uint8_t* p, std::size_t n, std::uint32_t seed);

// The header at offset; false when it is short or does not begin with "MSCF".
bool ReadCabinetHeader(const CabReadAt& readAt, std::int64_t offset, CabinetHeader& header);
// Where the folder record of index lies in a cabinet whose header was read.
inline std::int64_t CabinetFolderOffset(const CabinetHeader& header, unsigned index) {
    return header.FoldersOffset +
           static_cast<std::int64_t>(index) * static_cast<std::int64_t>(kCabFolderRecordSize + header.FolderReserveSize);
}
// The folder record at offset (the folder's reserve bytes follow it).
bool ReadCabinetFolder(const CabReadAt& readAt, std::int64_t offset, CabinetFolder& folder);
// The file record at offset with its zero-terminated name; false when short.
bool ReadCabinetFileRecord(const CabReadAt& readAt, std::int64_t offset, CabinetFileRecord& file);
// The data block at offset, whose header holds reserve bytes after the sizes, with its
// checksum checked; false when it is short.
bool ReadCabinetDataBlock(const CabReadAt& readAt, std::int64_t offset, std::uint8_t reserve,
                          CabinetDataBlock& block);
// Every file record of a cabinet whose header was read; false when one is short.
bool ReadCabinetFileRecords(const CabReadAt& readAt, std::int64_t cabinetStart,
                            const CabinetHeader& header, std::vector<CabinetFileRecord>& files);

} // namespace qm::platform::cabinet
