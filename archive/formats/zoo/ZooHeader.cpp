#include "archive/formats/zoo/ZooHeader.h"

#include <array>
#include <cstring>

namespace qm {
namespace {

constexpr std::size_t kArchiveHeaderSize = 43;
// The header of the oldest archives ends here; no entry begins before.
constexpr std::uint32_t kOldArchiveHeaderSize = 34;
constexpr std::size_t kNameSize = 13;
// The closing entry is whole with its tag, type, method and NextEntryPos.
constexpr std::size_t kClosingEntrySize = 10;

} // namespace

HeaderRead ZooReadArchiveHeader(const ReadAtFn& readAt, TZooArchiveHeader& header) {
    std::array<std::uint8_t, kArchiveHeaderSize> b{};
    header = {};
    if (readAt(0, b.data(), b.size()) != b.size()) return HeaderRead::Cut;
    header.ArchiveTag = Get32(b.data() + 20);
    header.FirstEntryPos = Get32(b.data() + 24);
    header.FirstEntryNeg = Get32(b.data() + 28);
    return header.FirstEntryPos + header.FirstEntryNeg == 0 &&
                   header.FirstEntryPos >= kOldArchiveHeaderSize
               ? HeaderRead::Ok
               : HeaderRead::Bad;
}

HeaderRead ZooReadEntry(const ReadAtFn& readAt, std::int64_t offset, TZooEntry& entry) {
    std::array<std::uint8_t, kZooEntrySize> b{};
    entry = {};
    entry.Offset = offset;
    const std::size_t got = readAt(offset, b.data(), b.size());
    const std::uint8_t* p = b.data();
    entry.EntryTag = Get32(p);
    entry.EntryType = p[4];
    entry.Method = p[5];
    entry.NextEntryPos = Get32(p + 6);
    entry.DataPos = Get32(p + 10);
    entry.FileDate = Get16(p + 14);
    entry.FileTime = Get16(p + 16);
    entry.FileCrc = Get16(p + 18);
    entry.UnpackedSize = Get32(p + 20);
    entry.PackedSize = Get32(p + 24);
    entry.VersionMajor = p[28];
    entry.VersionMinor = p[29];
    entry.Deleted = p[30];
    entry.CommentPos = Get32(p + 32);
    entry.CommentSize = Get16(p + 36);
    const auto* name = reinterpret_cast<const char*>(p + 38);
    entry.FileName.assign(name, strnlen(name, kNameSize));
    if (got >= 4 && entry.EntryTag != kZooTag) return HeaderRead::Bad;
    // Writers may end the file with a closing entry shorter than the others.
    if (got < b.size() && !(got >= kClosingEntrySize && entry.IsClosing())) return HeaderRead::Cut;
    return HeaderRead::Ok;
}

} // namespace qm
