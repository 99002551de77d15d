#pragma once
// A finished zip archive read for spreading over disks: its entries in directory
// order, each with its directory record in clear and where its bytes lie, and the
// archive comment. Only a whole single-file archive is taken.
#include "archive/core/Stream32.h"
#include "archive/formats/zip/ZipRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

struct TSpanEntry {
    TZipCentralHeader Central{};   // deciphered; the signature as it stood
    bool Enciphered = false;       // the record and its name go out enciphered again
    std::string Name;              // deciphered
    std::string ExtraAndComment;   // carried as they stand
    std::int64_t Start = 0;        // the local header's offset in the archive
    std::int64_t HeaderLength = 0; // local header, name and extra field
    std::int64_t Length = 0;       // the header, the data and a data descriptor
};

struct TSpanSource {
    std::vector<TSpanEntry> Entries;
    std::string Comment;
    std::int64_t DirectorySize = 0;

    // The bytes the entries, the directory, the end record and the comment take.
    std::int64_t Size() const;
};

// Reads the archive in source. False, with result undefined, unless the end record is
// found, names a directory of its own single volume that ends where the record
// begins, needs no Zip64 record, and every directory record and every local header
// classifies with its entry's bytes lying before the directory.
bool ReadSpanSource(TStream32& source, TSpanSource& result);

} // namespace qm
