#pragma once
// The base of every archive writer. One Compress call performs the operation that
// Switch names on ArchiveFile: it scans the disk for FileSpec, reads the old
// archive's directory, merges both into a header list that gives every item an
// action, writes a complete new archive beside the old one and puts it in place only
// when the run completes. The format supplies its records through the hooks below.
#include "archive/core/CompHeaderObj.h"
#include "archive/core/Crc.h"
#include "archive/core/Stream32.h"
#include "archive/core/ZipCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

class TDeflater;
class TarcFileScan;
struct TFindData;

// What a format's WriteDirectory did with the finished archive.
enum TDirectoryResult {
    drWritten,   // the directory follows the entries: the base puts the archive in place
    drElsewhere, // the format wrote the archive out itself (spread over disks)
    drFailed     // the archive is not complete: nothing is committed
};

class TCompBase : public TZipCommon {
public:
    TCompBase();
    ~TCompBase() override;

    // Runs the operation; the number of files compressed, for swDelete the number of
    // entries deleted. 0 when an error ended the run (the archive is then as it was).
    virtual int Compress();

    TSwitch Switch = swAdd;
    // With swDelete: when not empty, the entries whose stored names are one of these,
    // literally (MatchesLiteralName), are deleted, and FileSpec is not used.
    std::vector<std::string> DeleteNames;
    // Whether the run deletes the old entry name.
    bool DeleteSelects(const std::string& name) const;
    TCompressMethod CompressMethod() const { return compressMethod_; }
    // Taken only when the writer supports the method.
    void SetCompressMethod(TCompressMethod value);
    // Bit n: method n (TCompressMethod) is supported.
    std::uint16_t SupportedMethods = 0;
    TDeflateType DeflateType = dtDeflateN;
    TCompressionMethod CompressionMethod = cmTempFile;
    bool StoreEmptySubDirs = false;
    // Extensions (upper case, with or without the dot) that are stored, not deflated.
    std::vector<std::string> StoreFilesOfType;
    // With swMove, leave erasing the source files to a later verification.
    bool VerifyBeforeDelete = false;

    const std::string& DefaultExt() const { return defaultExt_; }
    // ".xxx" at most four characters, lower case; empty or "." restores the writer's own.
    void SetDefaultExt(const std::string& value);
    // Appends DefaultExt when ArchiveFile has no extension.
    void AddDefaultExt();
    // No type detection: "\\" becomes "/", a name without extension gets DefaultExt.
    void SetArchiveFile(const std::string& value) override;

    // The folder stored names are made relative to, with a trailing '/'; empty is the
    // current folder.
    const std::string& RootDir() const { return rootDir_; }
    void SetRootDir(const std::string& dir);
    // The stored name of a local file: StoredName(name, RootDir).
    bool SetOutputName(const std::string& name) override;

    TOnScanFileEvent OnFileScanStatus;
    TOnRecurseDir OnRecurseDir;
    TOnNonWriteableArchive OnNonWriteableArchive;
    TOnReplaceFile OnReplaceFile;
    TOnRenameDupeFile OnRenameDupeFile;
    TOnRenameFile OnRenameFile;

    // flags with the deflate option bits of DeflateType.
    std::uint16_t DeflateFlags(std::uint16_t flags) const;
    // Whether fileName may be rewritten, asking OnNonWriteableArchive when it is not
    // writeable.
    bool CanWriteArchive(const std::string& fileName);

    // Whether the selected method takes a level of its own (a window size or a search
    // effort) instead of the deflate type, and setting it; false for a level the method
    // does not have, which leaves the setting as it was.
    virtual bool MethodHasLevels() const { return false; }
    virtual bool SetMethodLevel(int /*level*/) { return false; }
    // Formats whose old entries are compressed again on an update keep each entry's
    // method unless this is set; then they take CompressMethod.
    bool RecompressOldEntries = false;

    // Comment editing; formats without comments report 25243.
    virtual int LoadComments();
    virtual void GetFileComment(int index, std::string& fileName, std::string& comment);
    virtual void SetFileComment(int index, const std::string& text);
    virtual void GetArchiveComment(std::string& text);
    virtual void SetArchiveComment(const std::string& text);
    virtual void CommitComments();

    // Results of the last run.
    int FilesCompressed = 0;
    int EntriesDeleted = 0;
    bool NewArchive = false;
    bool ArchiveWritten = false;
    // A delete run took every entry out: the archive was written without entries.
    bool ArchiveEmptied = false;

protected:
    // The run; formats that build archives otherwise replace it.
    virtual void DoCompress(TCompHeaderObj& headerList);
    bool CheckSettings();
    void ListArchive();
    void ProcessFiles(TStream32* old, TStream32& target, TCompHeaderObj& headerList);

    // The format's hooks, in the order a run meets them.
    // Loads the old archive's entries into the list with caCopy (caLeaveOut for
    // entries a delete selects, counted in EntriesMarked), sets ArchiveStart to its
    // first byte. Raises (25350) when the archive cannot be read whole.
    virtual void ReadDirectory(TStream32& /*old*/, TCompHeaderObj& /*headerList*/) {}
    virtual bool ReadFirstHeader(std::string& /*name*/, TStream32& /*stream*/, bool& /*central*/) {
        return false;
    }
    virtual bool ReadNextHeader(std::string& name, TStream32& stream, bool central);
    virtual bool ReadHeader(TStream32& /*stream*/, std::string& /*name*/, bool /*central*/) {
        return false;
    }
    virtual void PrepareEntryRead(const std::string& /*name*/) {}
    // Size of the format's entry header (the header list keeps a copy of it) and the
    // buffer a new item's header starts from.
    virtual int GetHeadSize() const = 0;
    virtual const void* GetHeadPtr() const = 0;
    virtual int GetLocalHeadSize() const { return 0; }
    // The largest file an entry holds; larger files are left out (25256).
    virtual std::int64_t MaxEntrySize() const { return 0xFFFFFFFFll; }
    virtual void GetFileInfo(const TCompHeaderItem& /*item*/, TCompFileInfo& /*info*/) {}
    virtual void SetFileInfo(TCompHeaderItem& /*item*/, const TCompFileInfo& /*info*/) {}
    virtual void InitLocalHeader(const TCompFileInfo& /*info*/) {}
    // One new entry: the base's version is BeginFile, CompressStream and EndFile.
    virtual void CompressFile(TStream32& target, int index, bool& done,
                              TCompHeaderObj& headerList);
    virtual bool CompressStream(TStream32& target, int index, TCompHeaderObj& headerList);
    // Fills sizes, CRC (Codec.Crc32), method (MethodCode), encryption (Entry.Encrypted)
    // and name length into the header buffer before it is written again.
    virtual void CompleteLocalHeader(std::uint32_t /*unpackedSize*/, std::uint32_t /*packedSize*/) {
    }
    // Once the entry's data are written: its directory record into the item's Header.
    virtual void BuildCentralHeader(int /*index*/, int /*attr*/, TCompHeaderObj& /*headerList*/) {}
    virtual void EndFile() {}
    // The bytes to copy of the old entry that starts at item.Info.Offset of source (a
    // format that reads there positions source itself); they go to newOffset of the
    // new archive, which the format records in the item. 0 refuses the run.
    // Copies of neighbouring entries are joined, so the bytes may be written later.
    virtual std::int64_t GetEntryCopySize(TStream32& /*source*/, std::int64_t /*newOffset*/,
                                          TCompHeaderItem& /*item*/) {
        return 0;
    }
    virtual void RenameEntry(TStream32& /*source*/, TStream32& /*target*/,
                             TCompHeaderObj& /*headerList*/, int /*index*/) {}
    virtual void WriteEmptyArchive(TStream32& /*target*/) {}
    virtual TDirectoryResult WriteDirectory(TStream32& /*target*/, TCompHeaderObj& /*headerList*/) {
        return drWritten;
    }
    virtual void ReportEntries(TCompHeaderObj& /*headerList*/) {}
    virtual int CalcHeaderChecksum() { return 0; }
    // The writer's own default extension (".zip").
    virtual std::string OwnDefaultExt() const = 0;

    // Per-file services for the formats.
    bool BeginFile(std::string& fileName, int index, TCompHeaderObj& headerList);
    // Copies source to target as a stored entry, keeping its CRC of crcKind in the
    // codec's accumulator (CRC-32 complemented); encrypted when Entry.Encrypted.
    bool StoreFile(TStream32& source, TStream32& target, int crcKind = ckCrc32);
    // Adds an entry of the archive being rewritten, length bytes at offset: copied, or
    // left out (counted in EntriesMarked) when a delete selects name. Its index.
    int AddOldItem(TCompHeaderObj& headerList, const std::string& name, std::int64_t offset,
                   std::int64_t length);
    // Reports and raises 25350: the archive cannot be rewritten and stays as it is.
    [[noreturn]] void RefuseUpdate(const std::string& detail);
    // Has the scan's problems (missing sources, unreadable folders) reported by name.
    void ReportScanProblems(TarcFileScan& scan);
    // Whether the source read for an entry still has the size it had when opened;
    // reports 25193 "File size different" for name when it has not.
    bool SourceKeptSize(TFileStream32& source, std::int64_t size, const std::string& name);
    // Whether name's extension is one of StoreFilesOfType.
    bool StoredType(const std::string& name) const;
    // The deflate state the entries this writer packs share (made at first use): built
    // and freed per entry it costs more than packing a small file.
    TDeflater& Deflater();
    // Reports 25243 for the archive.
    void ReportUnsupportedOperation();
    // Whether a password was given for an add to a type that cannot encipher its
    // entries: reported (25243), and the run must write nothing.
    bool RefusePassword();

    // Run state.
    TCompHeaderObj* HeaderList = nullptr;
    int CurrentIndex = -1;
    TCompFileInfo CurrentInfo;
    int MethodCode = 0; // 0 stored, 8 deflated
    bool SomethingToDo = false;
    int EntryCount = 0;
    // Deleted entries the directory reading marked.
    int EntriesMarked = 0;
    std::int64_t NextHeaderPos = 0;
    std::int64_t CurrentHeaderPos = 0;
    std::vector<std::string> MoveList;
    // The name bytes written after the current entry's header; CompleteLocalHeader may
    // encipher them.
    std::string CurrentStoredName;
    // Notes a file this run writes (the new archive, its temporary file, the file a
    // filter step puts the result in) as it is when the run begins, so that it is never
    // taken into the archive; one that does not exist yet is no source either.
    void NoteOwnFile(const std::string& fileName);
    // Whether the item's source is one of the run's own files.
    bool IsOwnFile(const TCompHeaderItem& item) const;
    std::vector<TFileIdentity> ownFiles_;

private:
    struct RunStreams;
    void CommitRun(RunStreams& streams, TCompHeaderObj& headerList);
    void EraseMoved();
    // Reports each name or mask of a delete that matches no entry.
    void ReportUnmatchedDeletes(TCompHeaderObj& headerList);
    void ScanFiles(TCompHeaderObj& headerList);
    void AddScanned(const std::string& folder, const TFindData& data, TCompHeaderObj& headerList);
    // After the archive was written: puts a file on the move list when the archive
    // holds it as written (same size and date).
    void TakeVerifiedMove(const std::string& fullName, std::int64_t size, std::uint32_t date,
                          TCompHeaderObj& headerList);
    void Merge(const std::string& fullName, const TCompFileInfo& scanned, TCompHeaderObj& headerList);
    void AddNew(const std::string& fullName, const TCompFileInfo& info, TCompHeaderObj& headerList);
    // Appends the item of a new entry; its index, -1 when the format takes none.
    int AppendNew(const std::string& fullName, const TCompFileInfo& info, TCompHeaderObj& headerList);
    // A folder of a new archive is added where the scan meets it, and kept only when
    // the scan's listing of it (or, for one the scan does not list, a look at it once the
    // scan is over) finds no file in it: SettleFolders takes out the others.
    void WaitForListing(const std::string& folder, const TCompFileInfo& info,
                        TCompHeaderObj& headerList);
    void SettleFolders(TCompHeaderObj& headerList);
    bool AskReplace(int index, const std::string& fullName, const TCompFileInfo& scanned,
                    const TCompFileInfo& stored);
    bool AskRenameDupe(int index, std::string& newName, TCompHeaderObj& headerList);
    void AskRename(std::string& fileName, int index, TCompHeaderObj& headerList);
    // The coder info of the entry being written.
    TCoderInfo EntryCoderInfo(bool encrypted);
    bool WriteEntryData(TStream32& source, TStream32& target, bool encrypted,
                        std::int64_t dataAt, std::int64_t sourceSize);
    void CopyEntry(TStream32& old, TStream32& target, TCompHeaderItem& item);
    // Writes the copies put off so far.
    void FlushCopies(TStream32& old, TStream32& target);
    void LeaveOut(TCompHeaderItem& item);

    TCompressMethod compressMethod_ = cmStore;
    std::string defaultExt_;
    std::string rootDir_;
    // The folder the run's scan started from.
    std::string scanStart_;
    struct WaitingFolder {
        int Index = -1;
        std::int64_t ModTime = 0;
        bool Listed = false;
        bool HoldsFile = false;
    };
    // By path, with a trailing '/', as the scan lists it.
    std::unordered_map<std::string, WaitingFolder> waitingFolders_;
    int deletedSoFar_ = 0;
    std::unique_ptr<TDeflater> deflater_;
    // Old bytes still to copy, and where the new archive will end after them.
    std::int64_t copyFrom_ = 0, copyCount_ = 0, copyEnd_ = 0;
};

} // namespace qm
