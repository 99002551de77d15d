#pragma once
// The tar reader: extracts and tests tar archives. Tar entries carry no CRC; an entry
// passes when all its bytes were copied. A symbolic link is written as a small file
// holding its target, a hard link as a copy of its target (an entry extracted earlier in
// the run), devices and FIFOs as regular files holding their stored data; a sparse
// entry's holes are left as holes.
#include "archive/core/UnBase.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/tar/TarLinks.h"

namespace qm {

class TUnBaseHeaderObj;

class TUnTar : public TUnBase {
public:
    TUnTar();

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    // First pass: the selected entries' first records into list; the number selected.
    int TarCollect(TStream32& archive, TUnBaseHeaderObj& list);
    void TarExtractAll(TStream32& archive, const TUnBaseHeaderObj& list);
    void TarExtractEntry(TStream32& archive, const ReadAtFn& readAt, const TarEntry& entry,
                         const std::string& name);
    // Copies a plain entry's data, or restores a sparse entry's file; the bytes not
    // written. entry is the one whose data the file holds (a hard link's target).
    std::int64_t TarUnStore(TStream32& archive, platform::FileHandle handle, const TarEntry& entry);
    std::int64_t TarUnSparse(TStream32& archive, platform::FileHandle handle, const TarEntry& entry);

    TarLinks links_{true};
};

} // namespace qm
