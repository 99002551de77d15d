#pragma once
// Archive type detection from a file's content: archives at the start of a file
// (after leading zero bytes), behind a program stub, and inside self-extracting
// programs. Every read is bounded by the file's size and by fixed block counts.
#include "archive/core/EngineTypes.h"
#include "archive/core/ZipCrypt.h"

#include <any>
#include <cstdint>
#include <string>

namespace qm {

struct TDetectResult {
    TArcType Type = atNA;
    std::int64_t ArchiveSize = 0;
    // Offset of the first header a walk reads.
    std::int64_t ArchiveStart = 0;
    // What the format rows' searches learnt of the archive (see TDetectFile::Detail).
    std::any Detail;
};

// Detects the type of the named file; atNA when it cannot be opened, is shorter than
// 20 bytes or matches nothing. keys is the component's cipher state, used for
// enciphered end and central records.
TDetectResult DetectArchive(const std::string& fileName, TZipKeys& keys);

// The own search of the row of rowType (its Locate where nothing matched) in the
// named file, whatever the file's head reads as; atNA when the row has none or it
// finds nothing. The detail is filled as by DetectArchive.
TDetectResult LocateArchive(const std::string& fileName, TArcType rowType, TZipKeys& keys);

// The signature table: the type of the four bytes value (little-endian) at the start
// of data (stubMode false) or inside a program file (stubMode true). fixedStart is set
// to the archive start that the row names (7716 for the program-stub ARC rows), else
// left alone. A row's own search (its Locate) is not run.
TArcType SignatureType(std::uint32_t value, bool stubMode, std::int64_t& fixedStart);

// The volume letter and number of a multi-volume ACE, ARJ or RAR set from the name of
// one of its files; false (nothing changed) for other types.
bool VolumeNaming(TArcType type, const std::string& fileName, char& letter, int& number);

} // namespace qm
