#pragma once
// Extracts or tests the entries of zip archives: stored and deflated data, with or
// without traditional encryption and enciphered headers, chosen through the central
// directory or, when it is missing, the local headers. An archive spread over volumes
// is read volume by volume as the disk questions bring them.
#include "archive/core/DeflateCoders.h"
#include "archive/formats/zip/DiskSpann.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/core/UnBase.h"

#include <functional>

namespace qm {

// The message of an entry whose local name differs from the central one.
inline constexpr int msgLocalNameDiffers = 25248;

class TUnZip : public TUnBase {
public:
    // While an entry of a spread archive is decoded, the input routine reads the
    // entry's bytes from whichever volume holds them: the handle it is given names the
    // volume on which the entry began.
    std::int32_t ReadBlock(platform::FileHandle handle, void* buffer, std::int32_t count,
                           bool decrypt, int crcKind) override;

    // Asks for and opens the volumes of an archive spread over disks.
    TDiskSpannObj DiskSpann;

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& stream) override;
    bool CheckPassword(const TEncryptionHeader& header) override;

private:
    // A selected entry: its directory record and where its name lies in names_ (one
    // block for all names, so that a long list costs few allocations).
    struct Item {
        TZipCentralHeader central;
        std::uint32_t nameAt, nameLength;
        // The directory record carries a Unicode Path extra field.
        bool unicodePath = false;
    };
    // Where an entry lies in the archive: its local header to the end of its data.
    struct Span {
        std::int64_t start, end;
    };
    class SpanOrder;
    class EntryInput;
    // A selected entry of a directory walk, with its name and whether its record carries
    // a Unicode Path extra field.
    using TakeEntry = std::function<void(const TZipCentralHeader& central, const std::string& name,
                                         bool unicodePath)>;
    // Adds a selected entry to the run's newest date and totals.
    void CountItem(const TZipCentralHeader& central);
    // Keeps a selected entry.
    void KeepItem(std::vector<Item>& items, const TZipCentralHeader& central,
                  const std::string& name, bool unicodePath);
    std::string NameOf(const Item& item) const { return names_.substr(item.nameAt, item.nameLength); }
    // Walks the directory that begins at offset of source. The first walk (no take)
    // reports damage and counts the selected entries; false when nothing may be
    // selected: the archive needs Zip64 records or its entries overlap. A later walk
    // hands each selected entry to take as it comes, reporting nothing, so that a long
    // directory is never held whole.
    bool WalkDirectory(TStream32& source, std::int64_t offset, const TakeEntry& take = {});
    // The selected entries of the directory, after its first walk.
    std::vector<Item> SelectedItems(TStream32& source, std::int64_t offset);
    // The span of the entry whose directory record is c, from its local header; false
    // when no local header is there.
    bool LocalSpan(TStream32& locals, const TZipCentralHeader& c, Span& span);
    // Reports the first entry whose span overlaps another's or the directory: walked
    // holds the spans of the directory's first walk, which begins at offset of source.
    bool Overlaps(const SpanOrder& walked, TStream32& source, std::int64_t offset);
    // The spans of the named entries of the directory at offset, in its order.
    std::vector<Span> AllSpans(TStream32& source, std::int64_t offset);
    // The directory of a spread archive that begins on an earlier volume than the last,
    // read from volume to volume; null when a volume was refused.
    std::unique_ptr<TStream32> ReadSpreadDirectory(std::unique_ptr<TFileStream32>& archive);
    std::vector<Item> SelectFromLocalHeaders(TFileStream32& archive);
    // window: a read window over archive for the local headers and small entries (not
    // for spread archives).
    // centralUnicodePath: the directory record carries a Unicode Path extra field.
    void ExtractEntry(std::unique_ptr<TFileStream32>& archive, TStream32* window,
                      const TZipCentralHeader& c, const std::string& name, bool centralUnicodePath);
    // Decodes the entry's data to handle; false when its trees are refused, so that the
    // entry fails its check.
    bool Decode(EntryInput& input, platform::FileHandle handle, const TZipCentralHeader& c,
                const std::string& name);
    // A small deflated entry read whole from the window and inflated in one call.
    bool InflateWhole(EntryInput& input, platform::FileHandle handle, std::int64_t packed,
                      std::uint32_t unpacked, bool encrypted);
    // Spread archives: brings volume (1 the first) into archive, with a zip record at
    // checkOffset or, when continuesEntry, the checkOffset bytes still unread of the
    // entry (or directory) being read at its start. False when the volume was refused:
    // the run is then cancelled.
    bool ChangeVolume(std::unique_ptr<TFileStream32>& archive, int volume, std::int64_t checkOffset,
                      bool continuesEntry);

    // What the detection found of the archive.
    TZipDetection& Found() { return ZipDetection(ArchiveDetail); }

    TZipLocalHeader local_{};
    // The run reads a spread archive, and the volume it has open.
    bool spread_ = false;
    int volumeInDrive_ = 0;
    // The input of the entry being decoded while the input routine reads across volumes.
    EntryInput* spannedInput_ = nullptr;
    // The inflater's output block and the packed bytes of a small entry, kept from
    // entry to entry.
    std::vector<std::uint8_t> inflated_;
    std::string names_;
    // The records (counted from 0) that the directory's first walk found without a
    // local header, in order.
    std::vector<std::size_t> noLocal_;
    std::vector<std::uint8_t> packedBlock_;
};

// The same reader for jar archives: folders are told by a trailing separator.
class TUnJar : public TUnZip {};

} // namespace qm
