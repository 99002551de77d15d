#pragma once
// Extracts and tests ZOO archives: stored entries, LZW (method 1) and -lh5- (method
// 2). Deleted entries still in the directory chain are extracted like the others.
#include "archive/core/UnBase.h"
#include "archive/formats/zoo/ZooHeader.h"

#include <string>
#include <vector>

namespace qm {

class TUnZoo : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    std::vector<std::int64_t> ZooCollect(TFileStream32& archive);
    void ZooExtractAll(TFileStream32& archive, const std::vector<std::int64_t>& offsets);
    void ZooExtractEntry(TFileStream32& archive, const TZooEntry& entry, const std::string& name);
};

} // namespace qm
