#pragma once
// The tar reader: extracts and tests tar archives. Tar entries carry no CRC; an entry
// passes when all its bytes were copied. Links, devices and FIFOs are written as
// regular files holding their stored data; a sparse entry's holes are written as zeros.
#include "archive/core/UnBase.h"
#include "archive/formats/tar/TarHeader.h"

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
    void TarExtractEntry(TStream32& archive, const TarEntry& entry, const std::string& name);
    // Copies a plain entry's data, or restores a sparse entry's file; the bytes not
    // written.
    std::int64_t TarUnStore(TStream32& archive, platform::FileHandle handle, const TarEntry& entry);
    std::int64_t TarUnSparse(TStream32& archive, platform::FileHandle handle, const TarEntry& entry);
};

} // namespace qm
