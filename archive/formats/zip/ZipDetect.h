#pragma once
// The zip row's part in type detection: its byte pattern, its places behind program
// stubs, and its own search for the directory at the end of the file; and what that
// search learns of an archive, which the components keep as their archive's detail.
#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineEvents.h"
#include "archive/formats/zip/ZipRecords.h"

#include <any>
#include <cstdint>

namespace qm {

struct TZipDetection {
    // What the detection found: 1 local header, 2 central record, 4 end record.
    THeaderTypeState HeaderState = 0;
    // The end record, deciphered.
    TZipEndOfCentralDir EndRecord{};
    // Bytes put in front of the archive that its offsets do not count (added to every
    // offset the directory gives).
    std::int64_t OffsetShift = 0;
    // The end record points to Zip64 records.
    bool Zip64 = false;
};

// The zip detection that detail holds; a new empty one is put there when it holds none.
TZipDetection& ZipDetection(std::any& detail);
// The zip detection that detail holds, or an empty one.
const TZipDetection& ZipDetection(const std::any& detail);

// Program files: where the archive begins behind the zip stubs of known lengths.
inline constexpr std::int64_t kZipStubStarts[] = {7612, 25661};
TArcType ZipStubProbe(const TProbeInput& input);
// A local header signature found by the byte scan; followed by 74 0B 3D 00 it is not
// an archive's.
TScanMatch ZipScanPattern(const TProbeInput& input);
// The directory search at the places of the detection (see TArchiveFormat::Locate).
TLocated LocateZip(TDetectFile& file, const TLocateRequest& request);
// An archive whose directory was not found may be the first disk of a spread set.
TArcType ZipTypeOnRemovableDisk(TArcType type, std::int64_t archiveStart);

} // namespace qm
