#pragma once
// Writes zip and jar archives: new entries stored or deflated, with or without
// traditional encryption and enciphered ("PL") records; old entries copied
// unchanged, renamed or left out; the directory and the end record rebuilt after
// them. Also edits the entry and archive comments of an existing archive.
#include "archive/core/CompBase.h"
#include "archive/formats/zip/ZipRecords.h"

#include <memory>

namespace qm {

class TZip : public TCompBase {
public:
    TZip();

    void SetArcType(TArcType value) override;

    // Added to the reserve of the first disk when an archive is spread over disks.
    int LeaveSpaceOnFirstDisk = 0;
    // Disk questions while spreading.
    TOnClearDisk OnClearDisk;
    TOnFileExists OnDiskSpanFileExists;

    int LoadComments() override;
    // fileName empty and comment empty for an index outside the list.
    void GetFileComment(int index, std::string& fileName, std::string& comment) override;
    void SetFileComment(int index, const std::string& text) override;
    void GetArchiveComment(std::string& text) override;
    void SetArchiveComment(const std::string& text) override;
    void CommitComments() override;

    // The central directory of the items not left out, then the end record with the
    // list's archive comment, written at target's position. Raises 25350 when the
    // archive would need Zip64 records.
    void WriteCentralDirectory(TStream32& target, const TCompHeaderObj& headerList);

    // The current record of each kind: the last read from the old archive, reported or
    // commented.
    TZipLocalHeader LocalHeader{};
    TZipCentralHeader CentralHeader{};

protected:
    std::string OwnDefaultExt() const override { return ".zip"; }
    int GetHeadSize() const override { return sizeof(TZipCentralHeader); }
    const void* GetHeadPtr() const override { return &local_; }
    int GetLocalHeadSize() const override { return sizeof(TZipLocalHeader); }
    void ReadDirectory(TStream32& old, TCompHeaderObj& headerList) override;
    bool ReadFirstHeader(std::string& name, TStream32& stream, bool& central) override;
    bool ReadHeader(TStream32& stream, std::string& name, bool central) override;
    void GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) override;
    void SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) override;
    void InitLocalHeader(const TCompFileInfo& info) override;
    void CompressFile(TStream32& target, int index, bool& done,
                      TCompHeaderObj& headerList) override;
    void CompleteLocalHeader(std::uint32_t unpackedSize, std::uint32_t packedSize) override;
    void BuildCentralHeader(int index, int attr, TCompHeaderObj& headerList) override;
    void EndFile() override;
    std::int64_t GetEntryCopySize(TStream32& source, std::int64_t newOffset,
                                  TCompHeaderItem& item) override;
    void RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList,
                     int index) override;
    void WriteEmptyArchive(TStream32& target) override;
    TDirectoryResult WriteDirectory(TStream32& target, TCompHeaderObj& headerList) override;
    void ReportEntries(TCompHeaderObj& headerList) override;

private:
    // A finished archive (entries, directory, end record) bound for removable media is
    // written over the disks (drElsewhere; the temporary archive is then discarded),
    // or not at all (drFailed).
    TDirectoryResult SpreadArchive(TStream32& archive);
    // Where the end record lies and what it says; false when there is none.
    bool FindEndRecord(TStream32& old, std::int64_t& endAt);
    void ReadCentralDirectory(TStream32& old, std::int64_t endAt, TCompHeaderObj& headerList);
    void ReadLocalHeaders(TStream32& old, TCompHeaderObj& headerList);
    // Adds an old entry (central record c, name bytes raw, its whole length in the
    // old archive) to the list, marked for deletion when a delete selects it.
    void AddOldEntry(TCompHeaderObj& headerList, TZipCentralHeader c, const std::string& raw,
                     std::int64_t offset, std::int64_t length, bool enciphered,
                     std::string_view extra);
    [[noreturn]] void Refuse(const std::string& detail);

    TZipLocalHeader local_{};
    // The current entry's local header before it is enciphered.
    TZipLocalHeader plainLocal_{};
    std::int64_t removedBytes_ = 0;
    // The directory's place in the archive the comments were loaded from.
    std::int64_t commentDirAt_ = -1;
    std::unique_ptr<TCompHeaderObj> comments_;
    // Whether text fits a comment field; reports it for the entry name (empty: the
    // archive) when it does not.
    bool CommentFits(const std::string& text, const std::string& name);
};

class TJar : public TZip {
public:
    TJar();
    void SetArcType(TArcType value) override;

protected:
    std::string OwnDefaultExt() const override { return ".jar"; }
};

} // namespace qm
