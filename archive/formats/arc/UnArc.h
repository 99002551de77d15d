#pragma once
// Extracts and tests ARC archives: stored, packed, squeezed, crunched and squashed
// entries, and the entries of folders (named below the folder, as listed).
#include "archive/core/UnBase.h"
#include "archive/formats/arc/ArcHeader.h"

#include <string>
#include <vector>

namespace qm {

class TUnArc : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    struct Record {
        std::int64_t offset;
        std::string name; // with the folders it lies in
    };
    std::vector<Record> ArcCollect(TFileStream32& archive);
    void ArcExtractAll(TFileStream32& archive, const std::vector<Record>& records);
    void ArcExtractEntry(TFileStream32& archive, const TArcHeader& header, const std::string& name);
};

} // namespace qm
