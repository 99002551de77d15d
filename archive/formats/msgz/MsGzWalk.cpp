/*
 * Lists MsGZ archives in two stages. Preparation follows the directory offset to the folder
 * records, collects their names and points the lister at the first file entry; each step then
 * reports one entry and moves the lister to the next. The folder names and the entry buffer stay
 * in the lister's WalkState between calls, so preparation must come first.
 */
#include "archive/formats/msgz/MsGzWalk.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"

#include <algorithm>
#include <any>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t kArchiveHeaderSize = 54;
constexpr std::size_t kDirectoryOffsetAt = 41;
constexpr std::size_t kFolderRecordSize = 6;

// The lister's header_ points into entry, so this state has to stay in place until the walk is
// over.
struct MsGzWalkState {
    std::vector<std::string> folders;
    // The frame reads an entry from its second byte on.
    std::array<std::uint8_t, 29> entry{};
};

// The text of the length bytes at offset, up to its first zero byte.
std::string ReadText(TZipLister& lister, std::int64_t offset, std::size_t length) {
    std::string text(length, '\0');
    text.resize(lister.ReadAt(offset, text.data(), length));
    return text.substr(0, text.find('\0'));
}

// Reads the folder records; where the first file entry begins, or -1 when the
// records run off the end of the file.
std::int64_t ReadFolders(TZipLister& lister, std::int64_t position,
                         std::vector<std::string>& folders) {
    std::array<std::uint8_t, kFolderRecordSize> record{};
    while (lister.ReadAt(position, record.data(), record.size()) == record.size()) {
        const std::size_t length = record[2];
        // The record that ends the folders overlaps the first file entry, so its own position is
        // returned, not the one after it.
        if (length == 0) return position;
        // The length counts the 6 fixed bytes: 13 leaves 7 for the text. A length below 6 gives an
        // empty name and still moves on by 6, so the loop goes forwards.
        folders.push_back(ReadText(lister, position + static_cast<std::int64_t>(kFolderRecordSize),
                                   length > kFolderRecordSize ? length - kFolderRecordSize : 0));
        position += static_cast<std::int64_t>(std::max(length, kFolderRecordSize));
    }
    return -1;
}

} // namespace

void PrepareMsGzWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<MsGzWalkState>();
    std::array<std::uint8_t, kArchiveHeaderSize> header{};
    if (lister.ReadAt(0, header.data(), header.size()) != header.size()) return;
    const std::int64_t directory = Get32(header.data() + kDirectoryOffsetAt);
    if (directory >= lister.walkSize_) return;
    const std::int64_t firstEntry = ReadFolders(lister, directory, state.folders);
    if (firstEntry < 0) return;
    lister.headerSize_ = state.entry.size();
    lister.header_ = state.entry.data();
    lister.position_ = firstEntry + 1;
}

// Both the header just read and the next one start a byte into their entries. For an entry at 60
// with length 35, headerStart_ is 61 and the next header is read at 96, a byte into the entry at
// 95.
void MsGzWalkStep(TZipLister& lister) {
    const auto& state = std::any_cast<MsGzWalkState&>(lister.WalkState);
    const std::uint8_t* e = lister.header_;
    const std::uint16_t folderIndex = Get16(e);
    const std::uint32_t unpacked = Get32(e + 2), packed = Get32(e + 6), dataOffset = Get32(e + 10);
    const std::uint32_t dosDateTime = (std::uint32_t(Get16(e + 14)) << 16) | Get16(e + 16);
    const std::uint32_t attributes = Get32(e + 18);
    const std::uint16_t entryLength = Get16(e + 22);
    // The last of the 29 header bytes is the name's length, and position_ already stands on the
    // name.
    std::string name = ReadText(lister, lister.position_, e[28]);
    if (!state.folders.empty()) {
        if (folderIndex >= state.folders.size())
            throw std::out_of_range("List index out of bounds (" + std::to_string(folderIndex) +
                                    ")");
        name = SlashToBackslash(AppendDirTail(state.folders[folderIndex])) + name;
    }
    lister.Entry.FileName = name;
    AnnounceName(lister);
    CountAndReport(lister, packed, unpacked, dataOffset, [&](TArchiveEntry& e) {
        e.Date = lister.DosDateToDateTime(dosDateTime);
        e.PackedSize = packed;
        e.UnpackedSize = unpacked;
        e.Attr = static_cast<int>(attributes);
        e.InternalAttr = static_cast<int>(attributes & 0xFFFF);
        e.Ratio = CompressionRatio(packed, unpacked);
    });
    // A length of 0 would read the same entry again.
    if (entryLength == 0)
        lister.EndWalk();
    else
        lister.position_ = lister.headerStart_ + entryLength;
}

} // namespace qm
