#include "archive/formats/zoo/ZooHeader.h"

#include <array>
#include <cstring>

namespace qm {
namespace {

constexpr std::size_t kArchiveHeaderSize = 43;
constexpr std::size_t kNameSize = 13;

} // namespace

bool ZooReadArchiveHeader(const ReadAtFn& readAt, TZooArchiveHeader& header) {
    std::array<std::uint8_t, kArchiveHeaderSize> b{};
    header = {};
    if (readAt(0, b.data(), b.size()) != b.size()) return false;
    header.ArchiveTag = Get32(b.data() + 20);
    header.FirstEntryPos = Get32(b.data() + 24);
    header.FirstEntryNeg = Get32(b.data() + 28);
    return header.FirstEntryPos + header.FirstEntryNeg == 0;
}

bool ZooReadEntry(const ReadAtFn& readAt, std::int64_t offset, TZooEntry& entry) {
    std::array<std::uint8_t, kZooEntrySize> b{};
    entry = {};
    entry.Offset = offset;
    if (readAt(offset, b.data(), b.size()) != b.size()) return false;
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
    return true;
}

} // namespace qm
