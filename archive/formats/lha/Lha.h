#pragma once
// Writes LHA archives: new entries as level-0 headers with -lh5-, -lh6-, stored
// (-lh0-) or folder (-lhd-) data; entries of existing archives of levels 0 to 2
// copied unchanged, renamed at their own level, or left out.
#include "archive/core/CompBase.h"
#include "archive/formats/lha/LhaHeader.h"

namespace qm {

// The header an item of the list keeps.
struct TLzh {
    char MethodId[5];
    std::uint8_t Attribute;
    std::uint8_t HeaderLevel;
    std::uint16_t FileCrc;
    std::uint32_t PackedSize; // the data, without level-1 extended headers
    std::uint32_t UnpackedSize;
    std::uint32_t FileDate; // DOS date and time
};

class TLha : public TCompBase {
public:
    TLha();
    void SetArcType(TArcType value) override;

protected:
    std::string OwnDefaultExt() const override { return ".lha"; }
    int GetHeadSize() const override { return sizeof(TLzh); }
    const void* GetHeadPtr() const override { return &record_; }
    int GetLocalHeadSize() const override { return 24; }
    void ReadDirectory(TStream32& old, TCompHeaderObj& headerList) override;
    void GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) override;
    void SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) override;
    bool CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) override;
    void BuildCentralHeader(int index, int attr, TCompHeaderObj& headerList) override;
    void EndFile() override;
    std::int64_t GetEntryCopySize(TStream32& source, std::int64_t newOffset,
                                  TCompHeaderItem& item) override;
    void RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList,
                     int index) override;
    // The end byte (0) after the last entry: readers that look ahead past an entry's
    // data need it.
    TDirectoryResult WriteDirectory(TStream32& target, TCompHeaderObj& headerList) override;
    void ReportEntries(TCompHeaderObj& headerList) override;

private:
    // Writes a file's data after its placeholder header at dataAt: encoded, or stored
    // when the method says so or the data do not shrink. False when cancelled.
    bool WriteData(TFileStream32& source, TStream32& target, std::int64_t dataAt);
    bool StoreData(TStream32& source, TStream32& target, std::int64_t dataAt);
    void WriteHeader(TStream32& target, std::int64_t at);

    TLhaHeader header_;
    TLzh record_{};
};

} // namespace qm
