#include "archive/formats/ListerWalkSteps.h"

#include "archive/core/EntrySelection.h"

namespace qm {

ReadAtFn ListerReadAt(TZipLister& lister) {
    return [&lister](std::int64_t offset, void* buffer, std::size_t count) {
        return lister.ReadAt(offset, buffer, count);
    };
}

void AnnounceName(TZipLister& lister) {
    if (lister.OnReadFile) lister.OnReadFile(lister, lister.EntryFileName);
}

void TakeName(TZipLister& lister, const std::string& storedName) {
    lister.SetOutputName(storedName);
    AnnounceName(lister);
}

bool SelectedEntry(const TZipLister& lister) {
    return MatchesSpecList(lister.EntryFileName, lister.FileSpec, lister.ExcludeSpec);
}

} // namespace qm
