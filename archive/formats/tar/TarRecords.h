#pragma once
// What a tar header's type says the walk does with its record, the pax keys the
// reader uses, and the sparse maps of the GNU formats: the old one in the header and
// its extension blocks ('S'), and the pax ones (versions 0.0, 0.1 and 1.0).
#include "archive/formats/HeaderSource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class TarRecordKind {
    Describes, // describes the entry that follows it ('L', 'K', 'x', 'X', 'A')
    Skipped,   // read past without an entry of its own ('g', 'V', 'N')
    Folder,    // '5', and 'D', whose data (a list of names) is skipped
    File,      // anything else: data of its size follows
};

TarRecordKind TarKind(char type);

// A numeric field as the peers read it: leading spaces, octal digits ending at a NUL,
// a space or the field's end; or the base-256 form (first byte 0x80). Nothing for any
// other text and for a base-256 value that is negative or too large.
std::optional<std::uint64_t> TarField(const std::uint8_t* field, std::size_t width);
// A field that may hold a negative value: TarField, or a negative base-256 value
// (first byte 0xFF, two's complement).
std::optional<std::int64_t> TarSignedField(const std::uint8_t* field, std::size_t width);

struct TarSparseRun {
    std::uint64_t Offset = 0; // in the restored file
    std::uint64_t Size = 0;
};

// The keys of one pax extended header that the reader uses; a malformed record ends
// the reading of the header.
struct TarPaxKeys {
    bool Present = false; // an extended header was read
    std::optional<std::string> Path;
    std::optional<std::string> LinkPath;
    std::optional<std::uint64_t> Size;
    std::optional<std::int64_t> ModTime; // whole seconds; a fraction is dropped
    // GNU sparse keys: the real name and size, the version, and the 0.0/0.1 map.
    std::optional<std::string> SparseName;
    std::optional<std::uint64_t> SparseRealSize;
    int SparseMajor = -1;
    std::vector<std::uint64_t> SparseNumbers; // offset, size, offset, size...
    bool SparseMapBad = false;

    void Read(std::string_view data);
};

// The sparse description of an entry: its runs, the restored size, and the bytes of
// its data taken by a map stored in front of the runs (version 1.0).
struct TarSparse {
    std::vector<TarSparseRun> Runs;
    std::uint64_t RealSize = 0;
    std::uint64_t MapBytes = 0;
    // The runs lie in order inside the real size and their bytes inside packed.
    bool Fits(std::uint64_t packed) const;
};

// The old GNU map of the 'S' header at headerStart, with its extension blocks; the
// number of extension blocks, or nothing when one is missing.
std::optional<std::int64_t> ReadOldGnuSparse(const ReadAtFn& readAt, std::int64_t headerStart,
                                             const std::uint8_t* header, TarSparse& sparse);
// The 1.0 map at the start of the data at dataStart, of at most packed bytes; false
// when it is malformed or cut.
bool ReadSparseMap10(const ReadAtFn& readAt, std::int64_t dataStart, std::uint64_t packed,
                     TarSparse& sparse);
// The map of pax keys of versions 0.0 and 0.1 into runs; false when malformed.
bool SparseFromPairs(const std::vector<std::uint64_t>& numbers, TarSparse& sparse);

} // namespace qm
