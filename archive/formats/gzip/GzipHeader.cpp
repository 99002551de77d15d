/*
 * Reads the fields at both ends of a gzip or .Z file, derives the name its content is shown under,
 * and builds the header for a new member. Reading goes through a callback that takes an offset, so
 * no file position is kept between calls. The name function works on the fields filled in by the
 * reader, and the builder writes a header that the reader can parse back.
 */
#include "archive/formats/gzip/GzipHeader.h"

#include "archive/core/EngineUtils.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {
namespace {

// The offset after the zero byte that ends the string at offset (the end of the file
// when there is none); up to keep bytes of the string go to text.
std::int64_t SkipZString(const ReadAtFn& readAt, std::int64_t offset, std::int64_t size,
                         std::string* text, std::size_t keep) {
    std::uint8_t chunk[512];
    while (offset < size) {
        const std::size_t got = readAt(offset, chunk, sizeof chunk);
        if (got == 0) break;
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(chunk, 0, got));
        // A 600-byte string at offset 10 takes two rounds: the first finds no zero and moves to
        // 522, the second finds it 88 bytes on at 610, and 611 is returned.
        const std::size_t used = zero ? static_cast<std::size_t>(zero - chunk) : got;
        // Only the kept text is capped; the offset still passes the whole string, or the data
        // start would be wrong after a long name.
        if (text && text->size() < keep)
            text->append(reinterpret_cast<const char*>(chunk),
                         std::min(used, keep - text->size()));
        offset += static_cast<std::int64_t>(used);
        if (zero) return offset + 1;
    }
    return size;
}

// Both separators count, whichever system stored the name. A path ending in one gives an empty
// string, which GzipEntryName takes as no name.
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : platform::ToLowerAscii(name.substr(dot));
}

std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

bool ReadGzipFields(const ReadAtFn& readAt, std::int64_t archiveSize, GzipHeader& h) {
    h = GzipHeader{};
    // A .Z file may be shorter than a gzip member's fixed header.
    const std::size_t got = readAt(0, h.Fixed.data(), h.Fixed.size());
    // Three bytes hold the signature and the method, the least that can be judged.
    if (got < 3) return false;
    h.Signature = static_cast<std::uint16_t>(h.Fixed[0] | h.Fixed[1] << 8);
    if (!IsGzipSignature(h.Signature)) return false;
    if (got != h.Fixed.size() && h.IsGzip()) return false;
    h.Method = h.Fixed[2];
    h.Flags = h.Fixed[3];
    std::memcpy(&h.ModTime, h.Fixed.data() + 4, 4);
    h.ExtraFlags = h.Fixed[8];
    h.DataStart = static_cast<std::int64_t>(h.Fixed.size());
    if (!h.IsGzip()) return true;
    // The optional fields follow each other in this fixed order, each starting where the last
    // ended. With an extra field of 4 bytes and the name a.txt, the start moves from 10 to 16 and
    // then to 22.
    if (h.Flags & kGzipFlagExtra) {
        std::uint8_t length[2] = {};
        if (readAt(h.DataStart, length, 2) == 2)
            h.ExtraLength = static_cast<std::uint16_t>(length[0] | length[1] << 8);
        h.DataStart += 2 + h.ExtraLength;
    }
    if (h.Flags & kGzipFlagName) {
        h.HasName = true;
        h.DataStart = SkipZString(readAt, h.DataStart, archiveSize, &h.Name, kGzipMaxName);
    }
    if (h.Flags & kGzipFlagComment)
        h.DataStart = SkipZString(readAt, h.DataStart, archiveSize, nullptr, 0);
    if (h.Flags & kGzipFlagHeaderCrc) h.DataStart += 2;
    // A cut-off file may claim an extra field longer than itself, so the start is held to the
    // file's end.
    h.DataStart = std::min(h.DataStart, archiveSize);
    std::uint8_t trailer[8] = {};
    if (archiveSize >= 8 && readAt(archiveSize - 8, trailer, 8) == 8) {
        std::memcpy(&h.Crc32, trailer, 4);
        std::memcpy(&h.UncompressedSize, trailer + 4, 4);
    }
    return true;
}

// Without a stored name, backup.tgz gives backup.tar and notes.gz gives notes. A stored a.txt in
// b.gz stays a.txt, while a stored name ending like the archive loses that ending.
std::string GzipEntryName(const GzipHeader& header, const std::string& archiveFile) {
    const std::string archiveName = LastComponent(archiveFile);
    const bool stored = header.HasName && !LastComponent(header.Name).empty();
    std::string name = stored ? LastComponent(header.Name) : archiveName;
    const std::string extension = Extension(name);
    if (extension == ".tgz") return WithoutExtension(name) + ".tar";
    if (extension == ".tar") return name;
    if ((!stored && header.IsGzip()) || (!extension.empty() && extension == Extension(archiveName)))
        name = WithoutExtension(name);
    if (header.Flags & kGzipFlagText && header.IsGzip()) name += ".txt";
    return name;
}

std::string GzipMemberHeader(std::uint32_t modTime, const std::string& name) {
    std::string header = {'\x1F', '\x8B', 8, static_cast<char>(kGzipFlagName)};
    // The time goes out lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        header += static_cast<char>((modTime >> shift) & 0xFF);
    header += std::string(2, '\0');
    // The same limit applies when reading, so a name written here comes back whole as far as it
    // was stored.
    header.append(name, 0, std::min(name.size(), kGzipMaxName));
    header += '\0';
    return header;
}

} // namespace qm
