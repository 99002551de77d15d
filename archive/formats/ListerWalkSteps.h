#pragma once
// The steps the lister walks of the single-file and volume formats share: taking an
// entry's name, the selection, and counting and reporting an entry or a folder.
#include "archive/core/ZipLister.h"
#include "archive/formats/HeaderSource.h"

#include <cstdint>
#include <string>

namespace qm {

// Reads of the walk through the lister's read window.
ReadAtFn ListerReadAt(TZipLister& lister);

// The name through the lister's SetOutputName (Entry.FileName), then OnReadFile.
void TakeName(TZipLister& lister, const std::string& storedName);
// OnReadFile with the Entry.FileName already set.
void AnnounceName(TZipLister& lister);

// A selected entry is counted with its sizes and reported; fill sets the entry's
// values.
template <typename Fill>
void CountAndReport(TZipLister& lister, std::int64_t packed, std::int64_t unpacked,
                    std::int64_t offset, Fill fill);
// A selected folder is reported (only with ShowEmptyDirs), neither counted nor totalled.
template <typename Fill> void ReportFolder(TZipLister& lister, std::int64_t offset, Fill fill);

bool SelectedEntry(const TZipLister& lister);

// A walk across volumes starts its volume names from the archive's own name again, so
// that a second listing asks for the same volumes as the first.
void RestartVolumeNaming(TZipLister& lister);
// Asks OnNextVolume for the volume after Entry.VolumeID and reads on in it from the
// start. Refused, or no handler: the cancel flag is set and the result is false.
bool OpenListerNextVolume(TZipLister& lister);

template <typename Fill>
void CountAndReport(TZipLister& lister, std::int64_t packed, std::int64_t unpacked,
                    std::int64_t offset, Fill fill) {
    if (!SelectedEntry(lister)) return;
    ++lister.FileCount;
    lister.AddToTotals(packed, unpacked);
    lister.ReportEntry(offset, fill);
}

template <typename Fill> void ReportFolder(TZipLister& lister, std::int64_t offset, Fill fill) {
    if (SelectedEntry(lister) && lister.ShowEmptyDirs) lister.ReportEntry(offset, fill);
}

} // namespace qm
