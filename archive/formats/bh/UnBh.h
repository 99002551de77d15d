#pragma once
// Extracts and tests BH archives: stored, fused (LZH with a 13- or 15-bit dictionary)
// and raw-deflated entries, each optionally under traditional zip encryption and
// checked by its CRC-32.
#include "archive/core/UnBase.h"
#include "archive/formats/bh/BhHeader.h"

#include <vector>

namespace qm {

class TUnBh : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;
    bool CheckPassword(const TEncryptionHeader& header) override;

private:
    std::vector<std::int64_t> BhCollect(TFileStream32& archive);
    void BhExtractAll(TFileStream32& archive, const std::vector<std::int64_t>& offsets);
    void BhExtractEntry(TFileStream32& archive);
    // Whether the entry's password opens it; false when the entry is skipped.
    bool BhOpenEncrypted(TFileStream32& archive);
    // Decodes the entry's data into handle; false when they could not be decoded.
    bool BhDecode(TFileStream32& archive, platform::FileHandle handle);
    bool BhInflate(TFileStream32& archive, platform::FileHandle handle);

    // The entry being extracted.
    TBhHeader entry_;
};

} // namespace qm
