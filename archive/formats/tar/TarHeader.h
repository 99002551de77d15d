#pragma once
// The tar header layout and the walk over one entry's records, shared by the reader
// and the lister. An entry is its own 512-byte header, optionally preceded by records
// that describe it: a long name ('L'), a pax extended header ('x') whose "path" names
// it, a long link name ('K') and pax global headers ('g'), the last two read past.
// A POSIX ustar header's prefix field is joined in front of its name.
#include "archive/formats/HeaderSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

inline constexpr std::size_t kTarBlockSize = 512;
// Long-name and pax records larger than this are refused.
inline constexpr std::uint64_t kTarMaxNameRecord = 64 * 1024;

struct TarEntry {
    // The entry's first record, where a copy or a deletion of it begins.
    std::int64_t ExtentStart = 0;
    // The entry's own header.
    std::int64_t HeaderStart = 0;
    std::array<std::uint8_t, kTarBlockSize> Header{};
    // The stored path with '/' separators.
    std::string Name;
    std::uint64_t Size = 0;
    char TypeFlag = '0';

    bool IsFolder() const { return TypeFlag == '5'; }
    std::int64_t DataStart() const { return HeaderStart + static_cast<std::int64_t>(kTarBlockSize); }
    // The offset of the next entry's first record.
    std::int64_t Next() const;
    std::uint64_t ModTime() const;
    std::uint32_t Checksum() const;
};

enum class TarRead {
    Entry,   // an entry was read
    End,     // no tar header here, an entry without a name, or a describing record that
             // runs past the end of the file
    TooLong, // a long-name or pax record over kTarMaxNameRecord
};


// The fields of a header this system writes.
struct TarHeaderFields {
    std::string Name; // '/' separators; a folder's ends with '/'
    bool Folder = false;
    std::uint64_t Size = 0;
    std::int64_t ModTime = 0; // Unix seconds
    std::uint32_t Uid = 0, Gid = 0;
    std::string UName, GName; // cut to 32 bytes
};

inline constexpr std::size_t kTarNameSize = 100;

// Fills the 512 bytes of block with the header of fields, checksum last. False (and
// the name field left empty) when the name does not fit it.
bool WriteTarHeader(const TarHeaderFields& fields, std::uint8_t* block);
// Puts name into the name field of a finished header and renews its checksum. False
// when the name does not fit.
bool RenameTarHeader(std::uint8_t* block, const std::string& name);
// The zero bytes that end data of size bytes at a block boundary.
std::uint64_t TarPadding(std::uint64_t size);
// The DOS date of a header's Unix time.
std::uint32_t TarDosDate(std::uint64_t seconds);

// Reads the entry whose first record lies at offset.
TarRead ReadTarEntry(const ReadAtFn& readAt, std::int64_t offset, TarEntry& entry);

// A numeric field: octal digits (others skipped), or the base-256 form of large
// values (first byte 0x80); a negative or oversized base-256 value gives the maximum.
std::uint64_t TarNumber(const std::uint8_t* field, std::size_t width);

} // namespace qm
