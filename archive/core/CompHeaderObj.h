#pragma once
// The header list of one writer run: one item per entry of the old archive and per
// scanned file, in that order, each with the action the run takes for it.
#include "archive/core/LocalFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// What the run does with a header list item.
enum TCompAction : std::uint8_t {
    caCompress = 0, // write the scanned file as a new entry
    caCopy = 1,     // copy the old entry unchanged
    caLeaveOut = 2, // delete the old entry, or skip the file
    caRename = 3    // copy the old entry under a new name
};

// The information a writer keeps about one item. Date, sizes and attributes are the
// base's; the rest belongs to the format (the zip writer's use is noted).
struct TCompFileInfo {
    std::uint32_t Date = 0; // DOS date and time, local
    std::int64_t ModTime = 0; // a scanned file's date, Unix seconds
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::int64_t FileSize = 0; // a scanned file's full size (the 4 GiB limit)
    // A scanned file as the scan found it.
    TFileIdentity Source;
    int Attr = 0;
    // The entry's offset in the old archive, or in the new one once written.
    std::int64_t Offset = 0;
    // An old entry's bytes from its local header to the end of its data (descriptor
    // included).
    std::int64_t CopyLength = 0;
    TCompAction Action = caCompress;
    bool HeaderEnciphered = false;
    std::string Comment; // entry comment bytes
    std::string Extra;   // extra field carried over from the old archive
};

struct TCompHeaderItem {
    // The entry's name in the engine's display form ('/' between folders, UTF-8): what
    // merges and masks compare.
    std::string Name;
    // The name bytes written into the archive. Old entries keep theirs.
    std::string StoredName;
    // A scanned file: its local path, empty for old entries.
    std::string SourcePath;
    int RootLength = 0;
    TCompFileInfo Info;
    // The format's header bytes (zip: the central record).
    std::vector<std::uint8_t> Header;
    // A scanned file that replaces an old entry: that entry's index, else -1. The old
    // entry stays when the file is not written.
    int Replaces = -1;
    // An old entry that a scanned file replaces: left out only once that file is written.
    bool ReplacedLater = false;
};

class TCompHeaderObj {
public:
    void Init() { ClearItems(); }
    // Appends an item with headSize bytes of head (none when head is null); the index.
    int AddItem(const TCompFileInfo& info, const std::string& name, int headSize,
                int rootDirLength, const void* head);
    TCompHeaderItem& Item(int index) { return At(Checked(index)); }
    const TCompHeaderItem& Item(int index) const { return At(Checked(index)); }
    TCompFileInfo& GetItem(int index) { return Item(index).Info; }
    // Room for count items.
    void Reserve(int count);
    // The first item of that name, else -1.
    int IndexOf(const std::string& name);
    // The item written from that local file (action still caCompress once the run has
    // ended), else -1; only once per file, later searches for it give -1. For a
    // finished run: the index is made on the first search.
    int TakeWritten(const std::string& sourcePath);
    // Renames an item, keeping the name index right.
    void SetName(int index, const std::string& name);
    // Takes out the items of these indexes (ascending); the others keep their order,
    // and a Replaces that names one of them follows it to its new index.
    void RemoveItems(const std::vector<int>& indexes);
    void ClearItems();
    void Done() { ClearItems(); }
    int Count() const { return static_cast<int>(count_); }

    std::string ArchiveComment;
    bool Changed = false;

private:
    void IndexNames();
    // The slot of byName_ that holds name, else the free slot where it would go.
    std::size_t SlotOf(const std::string& name) const;
    // Makes index the item of name when it comes before the one there.
    void IndexName(const std::string& name, int index);
    void EraseSlot(std::size_t slot);

    // The items, in blocks of kBlockItems: the list grows without moving or copying an
    // item, and without a second copy of a long list while it grows.
    static constexpr std::size_t kBlockItems = 256;
    std::vector<std::unique_ptr<TCompHeaderItem[]>> blocks_;
    std::size_t count_ = 0;
    TCompHeaderItem& At(std::size_t index) {
        return blocks_[index / kBlockItems][index % kBlockItems];
    }
    const TCompHeaderItem& At(std::size_t index) const {
        return blocks_[index / kBlockItems][index % kBlockItems];
    }
    // index as an item's place; std::out_of_range past the items.
    std::size_t Checked(int index) const;
    // The first item of each name, made on the first search (a delete never searches):
    // open addressing over item indexes, each slot holding index + 1 (0 when free), at
    // most half of the slots taken.
    std::vector<std::int32_t> byName_;
    std::size_t named_ = 0;
    bool indexed_ = false;
    std::unordered_map<std::string, int> bySource_;
    bool sourcesIndexed_ = false;
};

} // namespace qm
