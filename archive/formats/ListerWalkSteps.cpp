/*
 * Helpers through which a lister walk reads, names and selects entries and moves on to the next
 * volume, all working on the state of the lister passed in.
 */
#include "archive/formats/ListerWalkSteps.h"

#include "archive/core/ArcDetect.h"
#include "archive/core/EntrySelection.h"

namespace qm {

ReadAtFn ListerReadAt(TZipLister& lister) {
    // The lister is captured by reference, so it must outlive the returned function.
    return [&lister](std::int64_t offset, void* buffer, std::size_t count) {
        return lister.ReadAt(offset, buffer, count);
    };
}

void AnnounceName(TZipLister& lister) {
    if (lister.OnReadFile) lister.OnReadFile(lister, lister.Entry.FileName);
}

void TakeName(TZipLister& lister, const std::string& storedName) {
    // Must come first, since the announcement passes on the Entry.FileName set here.
    lister.SetOutputName(storedName);
    AnnounceName(lister);
}

bool SelectedEntry(const TZipLister& lister) {
    // Tests Entry.FileName, so the entry's name must be taken before this is asked.
    return MatchesSpecList(lister.Entry.FileName, lister.FileSpec, lister.ExcludeSpec);
}

void RestartVolumeNaming(TZipLister& lister) {
    VolumeNaming(lister.ArcType(), lister.ArchiveFile(), lister.VolumeLetter, lister.VolumeNumber);
}

bool OpenListerNextVolume(TZipLister& lister) {
    lister.window_.reset(); // over the stream that the next volume replaces
    if (!lister.OpenNextVolume(lister.stream_, lister.Entry.VolumeID)) {
        // A refused question has set the flag and reported it already.
        if (!lister.GetCancel()) lister.SetCancel(true);
        return false;
    }
    // Both limits take the new volume's size, or 0 without a stream.
    lister.walkSize_ = lister.endPosition_ = lister.stream_ ? lister.stream_->GetSize() : 0;
    lister.OpenWindow();
    return true;
}

} // namespace qm
