#pragma once
// Writes tar archives: new files and folders stored under ustar headers, old entries
// (with the long-name and pax records in front of them) copied, renamed or left out,
// the archive closed by zero blocks to a multiple of 10240 bytes. With cmTarGzip the
// tar is built in TempDir and gzipped over the .tar.gz (or .tgz) the run names.
#include "archive/core/CompBase.h"
#include "archive/formats/tar/TarHeader.h"
#include "platform/HeldFolder.h"
#include "platform/PosixFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class TTar : public TCompBase {
public:
    TTar();

    void SetArcType(TArcType value) override;
    // With cmTarGzip, value may name the .tar.gz or .tgz to write.
    void SetArchiveFile(const std::string& value) override;

    // Owner fields of the headers written; names are cut to 32 bytes.
    std::uint32_t UnixUID = 2;
    std::uint32_t UnixGID = 2;
    std::string UnixUName = "root";
    std::string UnixGName = "root";

    // The gzip file a cmTarGzip run writes.
    const std::string& GzipFile() const { return gzipFile_; }

protected:
    std::string OwnDefaultExt() const override { return ".tar"; }
    // The part of a header that the header list keeps.
    int GetHeadSize() const override;
    const void* GetHeadPtr() const override { return header_.data(); }
    int GetLocalHeadSize() const override { return kBlock; }
    // Eleven octal digits of size.
    std::int64_t MaxEntrySize() const override { return 077777777777ll; }
    void DoCompress(TCompHeaderObj& headerList) override;
    void FinishWrittenArchive() override;
    void ReadDirectory(TStream32& old, TCompHeaderObj& headerList) override;
    // Listing (swRead): one entry at NextHeaderPos; false past the last one.
    bool ReadFirstHeader(std::string& name, TStream32& stream, bool& central) override;
    bool ReadHeader(TStream32& stream, std::string& name, bool central) override;
    void GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) override;
    void SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) override;
    bool CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) override;
    void EndFile() override;
    std::int64_t GetEntryCopySize(TStream32& source, std::int64_t newOffset,
                                  TCompHeaderItem& item) override;
    void RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList,
                     int index) override;
    void WriteEmptyArchive(TStream32& target) override;
    TDirectoryResult WriteDirectory(TStream32& target, TCompHeaderObj& headerList) override;
    void ReportEntries(TCompHeaderObj& headerList) override;
    int CalcHeaderChecksum() override;

private:
    static constexpr int kBlock = 512;
    [[noreturn]] void Refuse(const std::string& detail);
    // Writes the header, exactly size bytes of source and the padding to the block
    // boundary, gathered in blocks of kCopyBlock bytes: a small file goes out in one
    // write. Tar data carry no CRC, so none is summed. False (25193 reported) when the
    // file is no longer that size.
    bool WriteEntry(platform::FileHandle source, TStream32& target, std::uint64_t size);
    // Unpacks the gzip file into the intermediate tar; false when it cannot be read.
    bool UnpackGzip(const std::string& tarFile);

    // What the report tells of an entry this run wrote, by its item's index: the items
    // keep no header of their own, so a run of many small files holds no header per file.
    struct WrittenEntry {
        int Index = 0;
        std::uint32_t Checksum = 0;
        std::uint64_t Size = 0;
        std::int64_t ModTime = 0;
    };

    // Made for each run from the owner fields.
    std::optional<TarHeaderWriter> headers_;
    std::array<std::uint8_t, kBlock> header_{};
    std::vector<std::uint8_t> block_;
    std::vector<WrittenEntry> written_;
    // The folder of the sources read last.
    platform::HeldFolder sources_;
    // The name of the source being opened, in one buffer for every file: read where
    // it lies in the header list, each name would have the system touch another page
    // of the list (a measurable cost per file where the kernel's first access to a
    // user page is costly, as on virtual machines).
    std::string sourceName_;
    bool entryComplete_ = false;
    std::string gzipFile_;
    bool gzipFailed_ = false;
};

} // namespace qm
