#pragma once
// The ZOO layout, shared by the reader and the lister: an archive header at offset 0
// that points to the first directory entry, and a chain of directory entries, each
// pointing to its entry's data and to the next entry.
#include "archive/formats/HeaderDamage.h"

#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::uint32_t kZooTag = 0xFDC4A7DC;
inline constexpr std::size_t kZooEntrySize = 58;

struct TZooArchiveHeader {
    std::uint32_t ArchiveTag = 0;
    std::uint32_t FirstEntryPos = 0;
    std::uint32_t FirstEntryNeg = 0;
};

// ZooReadArchiveHeader: reads the header at offset 0. Cut: the file ends inside it;
// Bad: FirstEntryNeg is not the negative of FirstEntryPos, or FirstEntryPos points into
// the header.
HeaderRead ZooReadArchiveHeader(const ReadAtFn& readAt, TZooArchiveHeader& header);

struct TZooEntry {
    std::int64_t Offset = 0;
    std::uint32_t EntryTag = 0;
    std::uint8_t EntryType = 0;
    std::uint8_t Method = 0;
    std::uint32_t NextEntryPos = 0;
    std::uint32_t DataPos = 0;
    std::uint16_t FileDate = 0;
    std::uint16_t FileTime = 0;
    std::uint16_t FileCrc = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint32_t PackedSize = 0;
    std::uint8_t VersionMajor = 0;
    std::uint8_t VersionMinor = 0;
    std::uint8_t Deleted = 0;
    std::uint32_t CommentPos = 0;
    std::uint16_t CommentSize = 0;
    std::string FileName; // the short name as stored

    std::uint32_t DosDateTime() const { return (std::uint32_t(FileDate) << 16) | FileTime; }
    // The closing entry of the chain has no next entry.
    bool IsClosing() const { return NextEntryPos == 0; }
    // The chain goes on only forwards: a next entry at or before this one ends it.
    bool ChainGoesOn() const { return NextEntryPos > Offset; }
};

// ZooReadEntry: the 58 bytes at offset. Cut: fewer are there, unless they hold a whole
// closing entry; Bad: they do not begin with the entry tag.
HeaderRead ZooReadEntry(const ReadAtFn& readAt, std::int64_t offset, TZooEntry& entry);

} // namespace qm
