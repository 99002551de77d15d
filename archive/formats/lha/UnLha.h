#pragma once
// Extracts and tests LHA archives of header levels 0 to 2: stored (-lh0-), -lh1-,
// -lh4-, -lh5-, -lh6- and folder (-lhd-) entries, each checked by its CRC-16.
#include "archive/core/UnBase.h"
#include "archive/formats/lha/LhaHeader.h"

#include <vector>

namespace qm {

class TUnLha : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    struct Record {
        std::int64_t offset;
        std::string name;
    };
    std::vector<Record> LhaCollect(TFileStream32& archive);
    void LhaExtractAll(TFileStream32& archive, const std::vector<Record>& records);
    void LhaExtractEntry(TFileStream32& archive, const TLhaHeader& header);
    // A link is extracted as a small file holding its target, as zip's and tar's are.
    void LhaExtractLink(const TLhaHeader& header);
    // Decodes the entry's data into handle; false when the decoder refused them.
    bool LhaDecode(TFileStream32& archive, const TLhaHeader& header, platform::FileHandle handle);
};

} // namespace qm
