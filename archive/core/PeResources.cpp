/*
 * Finds a resource in a PE image through the caller's read callback, fetching a few bytes at a
 * time. Load has to succeed first: it checks the headers, collects the sections and turns the
 * resource directory's RVA into the file offset the lookups count from. Data then descends the
 * directory tree with FindEntry, and String picks one string out of a block that Data located. A
 * failed read or a missing entry gives an empty result.
 */
#include "archive/core/PeResources.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qm {

namespace {

constexpr std::uint32_t kRtString = 6;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kMaxSections = 96;

class PeFile {
public:
    PeFile(const TReadAtProc& readAt, std::uint64_t size) : readAt_(readAt), size_(size) {}

    template <typename T> bool Read(std::uint64_t offset, T& value) const {
        std::array<std::uint8_t, sizeof(T)> bytes{};
        // Compared by subtraction, since offset plus the size of T could wrap for a huge offset.
        if (offset > size_ || size_ - offset < sizeof(T) ||
            readAt_(offset, bytes.data(), sizeof(T)) != sizeof(T))
            return false;
        value = 0;
        // The fields are little-endian, so the last byte goes in first: 0B 01 gives 0x10B on any
        // host.
        for (std::size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>((value << 8) | bytes[i]);
        return true;
    }

    bool Load() {
        std::uint32_t peOffset = 0, peSig = 0;
        std::uint16_t sections = 0, optionalSize = 0, magic = 0;
        if (!Read(0x3C, peOffset) || !Read(peOffset, peSig) || peSig != 0x00004550) return false;
        // The COFF header follows the four signature bytes; the section count is at 2 in it, the
        // optional header's size at 16.
        const std::uint64_t coff = std::uint64_t{peOffset} + 4;
        if (!Read(coff + 2, sections) || !Read(coff + 16, optionalSize)) return false;
        const std::uint64_t optional = coff + 20;
        if (!Read(optional, magic)) return false;
        std::uint64_t dirs = 0, countAt = 0;
        // The two layouts differ in field widths, which puts the directories 16 bytes later in
        // PE32+.
        if (magic == kMagicPe32) {
            countAt = optional + 92;
            dirs = optional + 96;
        } else if (magic == kMagicPe32Plus) {
            countAt = optional + 108;
            dirs = optional + 112;
        } else {
            return false;
        }
        std::uint32_t dirCount = 0;
        // The resource directory is the third, at index 2 with 8 bytes each, hence the count of at
        // least 3 and the offset 16.
        if (!Read(countAt, dirCount) || dirCount < 3 || !Read(dirs + 16, resourceRva_))
            return false;
        if (sections > kMaxSections) return false;
        // The section table starts where the optional header ends by its stated size, with 40
        // bytes to a section.
        const std::uint64_t table = optional + optionalSize;
        for (std::uint16_t i = 0; i < sections; ++i) {
            Section s{};
            const std::uint64_t at = table + std::uint64_t{i} * 40;
            if (!Read(at + 8, s.virtualSize) || !Read(at + 12, s.virtualAddress) ||
                !Read(at + 16, s.rawSize) || !Read(at + 20, s.rawOffset))
                return false;
            sections_.push_back(s);
        }
        return resourceRva_ != 0 && ToOffset(resourceRva_, resourceRoot_);
    }

    // The file offset of an RVA inside a section's raw data.
    bool ToOffset(std::uint32_t rva, std::uint64_t& offset) const {
        for (const Section& s : sections_) {
            const std::uint32_t span = std::max(s.virtualSize, s.rawSize);
            // The first test keeps the subtractions from wrapping. Bytes a section has only in
            // memory have no file offset. With virtualAddress 0x1000, rawSize 0x200 and rawOffset
            // 0x400, RVA 0x1010 maps to 0x410.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < span &&
                rva - s.virtualAddress < s.rawSize) {
                offset = std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
                return offset < size_;
            }
        }
        return false;
    }

    // The entry for id in the directory at dirOffset (relative to the resource root);
    // with id unset, the first entry.
    bool FindEntry(std::uint32_t dirOffset, std::optional<std::uint32_t> id, std::uint32_t& target,
                   bool& isDirectory) const {
        // A directory is a 16-byte header, ending in the counts of named and numbered entries,
        // then 8 bytes per entry.
        const std::uint64_t dir = resourceRoot_ + dirOffset;
        std::uint16_t named = 0, ids = 0;
        if (!Read(dir + 12, named) || !Read(dir + 14, ids)) return false;
        const std::uint32_t total = std::uint32_t{named} + ids;
        for (std::uint32_t i = 0; i < total; ++i) {
            std::uint32_t name = 0, data = 0;
            const std::uint64_t entry = dir + 16 + std::uint64_t{i} * 8;
            if (!Read(entry, name) || !Read(entry + 4, data)) return false;
            // A set high bit means the entry is named by a string, which no numeric id matches.
            if (id && ((name & 0x80000000u) != 0 || name != *id)) continue;
            // Here the high bit tells a subdirectory from a data entry; the other bits are an
            // offset from the resource root.
            isDirectory = (data & 0x80000000u) != 0;
            target = data & 0x7FFFFFFFu;
            return true;
        }
        return false;
    }

    // The first language's data of resource name in type; with name unset, the first name.
    std::optional<TPeResourceSpan> Data(std::uint32_t type,
                                        std::optional<std::uint32_t> name) const {
        std::uint32_t offset = 0;
        bool isDir = false;
        // Type, then name, then the first language; each level must be a directory
        // except the last.
        if (!FindEntry(0, type, offset, isDir) || !isDir) return std::nullopt;
        // offset can be both argument and result, as FindEntry takes the directory's offset by
        // value.
        if (!FindEntry(offset, name, offset, isDir) || !isDir) return std::nullopt;
        if (!FindEntry(offset, std::nullopt, offset, isDir) || isDir) return std::nullopt;
        std::uint32_t dataRva = 0, dataSize = 0;
        std::uint64_t at = 0;
        // The data entry itself is found relative to the root, but the address it holds is an RVA
        // and needs the section table.
        if (!Read(resourceRoot_ + offset, dataRva) || !Read(resourceRoot_ + offset + 4, dataSize) ||
            !ToOffset(dataRva, at))
            return std::nullopt;
        // ToOffset left at below size_, so the subtraction cannot wrap; a size running past the
        // file's end is cut there.
        return TPeResourceSpan{at, std::min<std::uint64_t>(dataSize, size_ - at)};
    }

    std::optional<std::string> String(std::uint32_t id) const {
        // Strings come in blocks of sixteen.
        const std::optional<TPeResourceSpan> block = Data(kRtString, id / 16 + 1);
        if (!block) return std::nullopt;
        std::uint64_t at = block->Offset;
        const std::uint64_t end = at + block->Size;
        // Each string is a 16-bit length and that many UTF-16 units, so the ones before must be
        // stepped over. Id 100 is in block 7 at index 4, behind four others. A slot of length 0
        // gives an empty string, not a missing one.
        for (std::uint32_t index = 0; index <= id % 16; ++index) {
            std::uint16_t length = 0;
            if (at + 2 > end || !Read(at, length)) return std::nullopt;
            at += 2;
            if (index == id % 16) {
                if (at + std::uint64_t{length} * 2 > end) return std::nullopt;
                std::string s;
                for (std::uint16_t c = 0; c < length; ++c) {
                    std::uint16_t ch = 0;
                    if (!Read(at + std::uint64_t{c} * 2, ch)) return std::nullopt;
                    // Units below 0x100 become one byte of that value, so the result is not UTF-8
                    // when it holds any from 0x80 up.
                    s.push_back(ch < 0x100 ? static_cast<char>(ch) : '?');
                }
                return s;
            }
            at += std::uint64_t{length} * 2;
        }
        return std::nullopt;
    }

private:
    struct Section {
        std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
    };
    // Held by reference: the callback must outlive this object, as it does in the two functions
    // below, where the object is local.
    const TReadAtProc& readAt_;
    std::uint64_t size_;
    std::uint32_t resourceRva_ = 0;
    std::uint64_t resourceRoot_ = 0;
    std::vector<Section> sections_;
};

} // namespace

std::optional<std::string> PeStringResource(const TReadAtProc& readAt, std::uint64_t size,
                                            std::uint32_t id) {
    PeFile file(readAt, size);
    if (!file.Load()) return std::nullopt;
    return file.String(id);
}

std::optional<TPeResourceSpan> PeResourceData(const TReadAtProc& readAt, std::uint64_t size,
                                              std::uint32_t type,
                                              std::optional<std::uint32_t> name) {
    PeFile file(readAt, size);
    if (!file.Load()) return std::nullopt;
    return file.Data(type, name);
}

} // namespace qm
