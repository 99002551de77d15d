/*
 * Finds one particular note inside an ELF executable and turns its descriptor into two version
 * strings. ReadVersionNote checks the identification bytes, which settle word size and byte order,
 * then goes from the file header to the program header table and on to each note segment.
 * FileBytes makes every read bounded by the file's size, and Decoder turns the raw bytes into
 * numbers, so the host's own byte order plays no part.
 */
#include "platform/VersionNote.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

// Program header tables and note segments are never this large in a real program.
constexpr uint64_t kMaxSegment = 1 << 20;
constexpr uint32_t kPtNote = 4;

// Bounded reads of one regular file.
class FileBytes {
public:
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. A failed open
    // or anything but a regular file leaves size_ at 0, so that every read of at least one byte is
    // refused.
    explicit FileBytes(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat st {};
        if (fd_.valid() && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<uint64_t>(st.st_size);
    }
    // size bytes at offset, or nothing when they do not all lie within the file.
    std::optional<std::string> Read(uint64_t offset, uint64_t size) const {
        // Subtracting after the first test avoids offset + size, which could wrap around for large
        // values taken from the file.
        if (offset > size_ || size > size_ - offset) return std::nullopt;
        std::string bytes(size, '\0');
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_.get(), bytes.data() + done, size - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after its size was taken.
            if (n <= 0) return std::nullopt;
            done += static_cast<size_t>(n);
        }
        return bytes;
    }

private:
    UniqueFd fd_;
    uint64_t size_ = 0;
};

class Decoder {
public:
    explicit Decoder(bool bigEndian) : bigEndian_(bigEndian) {}
    uint64_t Get(std::string_view bytes, size_t at, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            // The most significant byte comes first: little-endian 01 02 with width 2 reads index
            // 1, then index 0, and gives 0x0201. The caller makes sure that at + width lies within
            // bytes.
            const auto byte =
                static_cast<unsigned char>(bytes[at + (bigEndian_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    bool bigEndian_;
};

// Rounds n up to a multiple of alignment, which must not be 0: 10 becomes 12 with 4, and 16 with
// 8.
uint64_t Align(uint64_t n, uint64_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// A string without its closing zero ends the list, and the pairs read before it are kept. Unknown
// names are skipped; of a repeated name the last value counts.
VersionNote ParseDescriptor(std::string_view desc) {
    VersionNote note;
    std::string_view rest = desc;
    while (!rest.empty()) {
        const size_t nameEnd = rest.find('\0');
        if (nameEnd == std::string_view::npos) break;
        const std::string_view name = rest.substr(0, nameEnd);
        rest.remove_prefix(nameEnd + 1);
        const size_t valueEnd = rest.find('\0');
        if (valueEnd == std::string_view::npos) break;
        const std::string_view value = rest.substr(0, valueEnd);
        rest.remove_prefix(valueEnd + 1);
        if (name == "ProductVersion") note.productVersion = value;
        if (name == "FileVersion") note.fileVersion = value;
    }
    return note;
}

// Walks the notes of one note segment.
std::optional<VersionNote> FindInSegment(std::string_view notes, const Decoder& d,
                                         uint64_t alignment) {
    uint64_t at = 0;
    // Each note starts with three 4-byte words: name size, descriptor size and type.
    while (at + 12 <= notes.size()) {
        const uint64_t nameSize = d.Get(notes, at, 4);
        const uint64_t descSize = d.Get(notes, at + 4, 4);
        const uint64_t type = d.Get(notes, at + 8, 4);
        const uint64_t nameAt = at + 12;
        const uint64_t descAt = nameAt + Align(nameSize, alignment);
        const uint64_t next = descAt + Align(descSize, alignment);
        if (descAt > notes.size() || descSize > notes.size() - descAt) return std::nullopt;
        const std::string_view name = notes.substr(nameAt, nameSize);
        // The stored name size includes the closing zero, so the 9 letters of the owner make 10
        // bytes.
        if (type == kVersionNoteType && name.size() == kVersionNoteOwner.size() + 1 &&
            name.substr(0, kVersionNoteOwner.size()) == kVersionNoteOwner && name.back() == '\0')
            return ParseDescriptor(notes.substr(descAt, descSize));
        at = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionNote> ReadVersionNote(const std::filesystem::path& file) {
    const FileBytes bytes(file);
    const auto ident = bytes.Read(0, 16);
    if (!ident || ident->compare(0, 4,
                                 "\x7f"
                                 "ELF") != 0)
        return std::nullopt;
    const char elfClass = (*ident)[4], data = (*ident)[5];
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) return std::nullopt;
    const bool is64 = elfClass == 2;
    const Decoder d(data == 2);

    const auto header = bytes.Read(0, is64 ? 64 : 52);
    if (!header) return std::nullopt;
    const uint64_t phoff = is64 ? d.Get(*header, 32, 8) : d.Get(*header, 28, 4);
    const uint64_t phentsize = d.Get(*header, is64 ? 54 : 42, 2);
    const uint64_t phnum = d.Get(*header, is64 ? 56 : 44, 2);
    // Entries may be larger than the fields read here, as the loop steps by phentsize, but not
    // smaller.
    if (phentsize < (is64 ? 56u : 32u) || phnum * phentsize > kMaxSegment) return std::nullopt;
    const auto table = bytes.Read(phoff, phnum * phentsize);
    if (!table) return std::nullopt;

    for (uint64_t i = 0; i < phnum; ++i) {
        const std::string_view ph = std::string_view(*table).substr(i * phentsize, phentsize);
        if (d.Get(ph, 0, 4) != kPtNote) continue;
        const uint64_t offset = is64 ? d.Get(ph, 8, 8) : d.Get(ph, 4, 4);
        const uint64_t size = is64 ? d.Get(ph, 32, 8) : d.Get(ph, 16, 4);
        const uint64_t align = is64 ? d.Get(ph, 48, 8) : d.Get(ph, 28, 4);
        if (size > kMaxSegment) continue;
        const auto notes = bytes.Read(offset, size);
        if (!notes) continue;
        // Any alignment other than 8, 0 and 1 included, is taken as 4, which also keeps Align from
        // dividing by zero.
        if (auto note = FindInSegment(*notes, d, align == 8 ? 8 : 4)) return note;
    }
    return std::nullopt;
}

} // namespace qm::platform
