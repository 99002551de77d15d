#pragma once
// Writes BH archives: new entries deflated through the writer base or fused (the LZH
// format with a 16 KiB dictionary), stored when they do not shrink, each under
// traditional zip encryption when a password is set; entries of existing archives
// copied unchanged, renamed or left out.
#include "archive/core/CompBase.h"
#include "archive/formats/bh/BhHeader.h"

#include <array>

namespace qm {

class TBlakHole : public TCompBase {
public:
    TBlakHole();
    void SetArcType(TArcType value) override;

protected:
    std::string OwnDefaultExt() const override { return ".bh"; }
    int GetHeadSize() const override { return kBhFixedSize; }
    const void* GetHeadPtr() const override { return local_.data(); }
    int GetLocalHeadSize() const override { return kBhFixedSize; }
    void ReadDirectory(TStream32& old, TCompHeaderObj& headerList) override;
    void GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) override;
    void SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) override;
    void InitLocalHeader(const TCompFileInfo& info) override;
    void CompressFile(TStream32& target, int index, bool& done,
                      TCompHeaderObj& headerList) override;
    bool CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) override;
    void CompleteLocalHeader(std::uint32_t unpackedSize, std::uint32_t packedSize) override;
    void BuildCentralHeader(int index, int attr, TCompHeaderObj& headerList) override;
    void EndFile() override;
    std::int64_t GetEntryCopySize(TStream32& source, std::int64_t newOffset,
                                  TCompHeaderItem& item) override;
    void RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList,
                     int index) override;
    void ReportEntries(TCompHeaderObj& headerList) override;

private:
    // The fused path: the file through the LZH encoder, stored when it does not shrink.
    bool FuseStream(TStream32& target, TCompHeaderItem& item);
    void SyncLocal();

    TBhHeader header_;
    std::array<std::uint8_t, kBhFixedSize> local_{};
    // The current entry's data were fused.
    bool fused_ = false;
};

} // namespace qm
