#pragma once
// Extracts or tests the entries of zip archives: stored and deflated data, with or
// without traditional encryption and enciphered headers, chosen through the central
// directory or, when it is missing, the local headers. An archive spread over volumes
// is read volume by volume as the disk questions bring them.
#include "archive/core/DiskSpann.h"
#include "archive/core/UnBase.h"

namespace qm {

// The message of an entry whose method the reader cannot decode.
inline constexpr int msgUnsupportedMethod = 25326;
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
    struct Item {
        TZipCentralHeader central;
        std::string name;
    };
    class EntryInput;
    // Keeps a selected entry and adds it to the run's newest date and totals.
    void AddItem(std::vector<Item>& items, Item item);
    // Walks the directory that begins at offset of source.
    std::vector<Item> SelectFromDirectory(TStream32& source, std::int64_t offset);
    // The directory of a spread archive that begins on an earlier volume than the last,
    // read from volume to volume; null when a volume was refused.
    std::unique_ptr<TStream32> ReadSpreadDirectory(std::unique_ptr<TFileStream32>& archive);
    std::vector<Item> SelectFromLocalHeaders(TFileStream32& archive);
    void ExtractEntry(std::unique_ptr<TFileStream32>& archive, const Item& item);
    // Decodes the entry's data to handle; false when its method is not decoded (or its
    // trees are refused), so that the entry fails its check.
    bool Decode(EntryInput& input, platform::FileHandle handle, const TZipCentralHeader& c,
                const std::string& name);
    // Spread archives: brings volume (1 the first) into archive, with a zip record at
    // checkOffset or, when continuesEntry, the checkOffset bytes still unread of the
    // entry (or directory) being read at its start. False when the volume was refused:
    // the run is then cancelled.
    bool ChangeVolume(std::unique_ptr<TFileStream32>& archive, int volume, std::int64_t checkOffset,
                      bool continuesEntry);

    TZipLocalHeader local_{};
    // The run reads a spread archive, and the volume it has open.
    bool spread_ = false;
    int volumeInDrive_ = 0;
    // The input of the entry being decoded while the input routine reads across volumes.
    EntryInput* spannedInput_ = nullptr;
};

// The same reader for jar archives: folders are told by a trailing separator.
class TUnJar : public TUnZip {};

} // namespace qm
