#pragma once
// The tar header layout and the walk over one entry's records, shared by the reader
// and the lister. An entry is its own 512-byte header, optionally preceded by records
// that describe it: a long name ('L'), a pax extended header ('x', 'X') whose "path"
// names it, and records read past (a long link name, pax global headers, vendor
// records, volume labels; TarRecords.h). A POSIX ustar header's prefix field is joined
// in front of its name. A header that fails its checksum is damage: the walk notes it
// and goes on at the next valid header.
#include "archive/core/DateTime.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/tar/TarRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::size_t kTarBlockSize = 512;
// Long-name and pax records larger than this are refused.
inline constexpr std::uint64_t kTarMaxNameRecord = 16 * 1024 * 1024;

// A header the walk could not read, and the engine message that says so; Name is the
// member it describes, when it is one the walk refused by its type.
struct TarDamage {
    std::int64_t Offset = 0;
    int Code = 0;
    std::string Name;
};

struct TarEntry {
    // The entry's first record, where a copy or a deletion of it begins.
    std::int64_t ExtentStart = 0;
    // The entry's own header.
    std::int64_t HeaderStart = 0;
    std::array<std::uint8_t, kTarBlockSize> Header{};
    // The stored path with '/' separators.
    std::string Name;
    // What a link names: a hard link's target entry, a symbolic link's target path.
    std::string LinkName;
    // The bytes stored after the header and its extension blocks.
    std::uint64_t Size = 0;
    char TypeFlag = '0';
    // The extension blocks of an old GNU sparse header.
    std::int64_t ExtensionBlocks = 0;
    bool IsSparse = false;
    TarSparse Sparse;
    // Headers skipped on the way to this entry (or to the end).
    std::vector<TarDamage> Damage;

    // Unix seconds; negative before 1970.
    std::int64_t ModTime = 0;

    bool IsFolder() const { return TarKind(TypeFlag) == TarRecordKind::Folder; }
    bool IsHardLink() const { return TypeFlag == '1'; }
    bool IsSymLink() const { return TypeFlag == '2'; }
    // The size of the file the entry restores.
    std::uint64_t RealSize() const {
        return IsFolder() ? 0 : IsSymLink() ? LinkName.size() : IsSparse ? Sparse.RealSize : Size;
    }
    std::int64_t DataStart() const {
        return HeaderStart + (1 + ExtensionBlocks) * static_cast<std::int64_t>(kTarBlockSize);
    }
    // The offset of the next entry's first record.
    std::int64_t Next() const;
    std::uint32_t Checksum() const;
};

enum class TarRead {
    Entry,   // an entry was read
    End,     // the end blocks, or the file ends where a header would begin
    Cut,     // the file ends inside a record, or after records describing a missing entry
    TooLong, // a long-name or pax record over kTarMaxNameRecord
};


inline constexpr std::size_t kTarNameSize = 100;

// The headers this system writes. What every entry of a run shares (the owner, the
// magic, the mode of a file and of a folder) is laid out once with its byte sum; a
// header is that layout with its name, size and date put in, its checksum the layout's
// sum and theirs.
class TarHeaderWriter {
public:
    // Owner names are cut to 32 bytes.
    TarHeaderWriter(std::uint32_t uid, std::uint32_t gid, const std::string& uname,
                    const std::string& gname);
    // Fills the 512 bytes of block with the header of an entry ('/' separators; a
    // folder's name ends with '/', its size is 0; a date octal digits cannot hold is
    // written in base 256).
    // False (and the name field left empty) when the name does not fit.
    bool Write(std::string_view name, bool folder, std::uint64_t size, std::int64_t modTime,
               std::uint8_t* block) const;

private:
    struct Layout {
        std::array<std::uint8_t, kTarBlockSize> Block{};
        std::uint32_t Sum = 0;
    };
    Layout file_, folder_;
};

// Puts name into the name field of a finished header and renews its checksum. False
// when the name does not fit.
bool RenameTarHeader(std::uint8_t* block, const std::string& name);
// The zero bytes that end data of size bytes at a block boundary.
std::uint64_t TarPadding(std::uint64_t size);
// The DOS date of a header's Unix time.
std::uint32_t TarDosDate(std::int64_t seconds);
// The date a listing shows for a header's Unix time, before 1970 and after 2038 too.
TDateTime TarDateTime(std::int64_t seconds);

// Reads the entry whose first record lies at offset.
TarRead ReadTarEntry(const ReadAtFn& readAt, std::int64_t offset, TarEntry& entry);

// Whether the file holds the entry's data and padding to the end.
bool TarDataWhole(const ReadAtFn& readAt, const TarEntry& entry);

// A numeric field (TarField); one that is not a number gives the maximum.
std::uint64_t TarNumber(const std::uint8_t* field, std::size_t width);
// The checksum field of a header (TarNumber).
std::uint32_t TarChecksumField(const std::uint8_t* block);

} // namespace qm
