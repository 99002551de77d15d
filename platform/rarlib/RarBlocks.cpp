/*
 * Decodes RAR 4 block headers through a caller's read function and works out the names of further
 * volumes. ReadRarBlock takes the fields as they stand; ReadCheckedRarBlock calls it, then tests
 * the sizes and the checksum. A block's Next gives the offset at which to read the following one,
 * and flagged names pass through RarUnicodeName to UTF-8. No state is kept between calls.
 */
#include "platform/rarlib/RarBlocks.h"

#include "platform/LittleEndian.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace qm::platform::rarlib {
namespace {


constexpr std::uint8_t kRar4Marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr std::uint8_t kRar5Marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr std::size_t kBaseHeaderSize = 7;

} // namespace

RarSignature ReadRarSignature(const RarReadAt& readAt, std::int64_t offset) {
    std::uint8_t b[sizeof kRar5Marker] = {};
    const std::size_t got = readAt(offset, b, sizeof b);
    // Seven bytes are enough here, so a file that ends right after this marker is still
    // recognised.
    if (got >= sizeof kRar4Marker && std::memcmp(b, kRar4Marker, sizeof kRar4Marker) == 0)
        return RarSignature::Rar4;
    if (got == sizeof kRar5Marker && std::memcmp(b, kRar5Marker, sizeof kRar5Marker) == 0)
        return RarSignature::Rar5;
    return RarSignature::None;
}

bool ReadRarArchiveHeader(const RarReadAt& readAt, std::int64_t offset, RarArchiveHeader& header) {
    std::uint8_t b[kRarArchiveHeaderSize];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    header.HeadFlags = Le16(b + 3);
    return true;
}

std::int64_t RarBlock::Next() const {
    std::int64_t next = Offset + HeadSize;
    // ReadRarBlock fills PackedSize for every type, so without the flag it may hold unrelated
    // bytes; file blocks count it regardless. Offset 20, HeadSize 50 and PackedSize 100 give 170.
    if ((HeadFlags & kRarHasData) || HeadType == kRarFileBlock) next += PackedSize;
    return next;
}

bool RarBlock::IsFolder() const {
    // Host 3 is Unix, whose attributes are a file mode: 0x41ED (octal 040755) has the directory
    // bit 0x4000. Otherwise 0x10 is the DOS directory attribute.
    return HostOS == 3 ? (FileAttributes & 0x4000) != 0 : (FileAttributes & 0x10) != 0;
}

bool ReadRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block) {
    std::uint8_t b[kRarBlockSize] = {};
    // A block may be as short as its base header at the end of the file; fields past the bytes
    // read are then zero.
    if (readAt(offset, b, sizeof b) < kBaseHeaderSize) return false;
    block = {};
    block.Offset = offset;
    block.HeadType = b[2];
    block.HeadFlags = Le16(b + 3);
    block.HeadSize = Le16(b + 5);
    block.PackedSize = Le32(b + 7);
    if (block.HeadType != kRarFileBlock) return true;
    block.UnpackedSize = Le32(b + 11);
    block.HostOS = b[15];
    block.FileCrc = Le32(b + 16);
    block.FileTime = Le32(b + 20);
    block.UnpackVersion = b[24];
    block.Method = b[25];
    block.NameLength = Le16(b + 26);
    block.FileAttributes = Le32(b + 28);
    block.FileName.resize(block.NameLength);
    // Shrinks the name to the bytes really read.
    block.FileName.resize(readAt(offset + kRarBlockSize, block.FileName.data(), block.NameLength));
    if (block.HeadFlags & kRarUnicodeName) {
        block.FileName = RarUnicodeName(block.FileName);
    } else if (const auto zero = block.FileName.find('\0'); zero != std::string::npos) {
        block.FileName.resize(zero);
    }
    return true;
}

// The field is a plain name, a zero, then an encoded form: one high byte, then flag bytes whose
// bit pairs, topmost first, each choose how the next units are made.
std::string RarUnicodeName(std::string_view field) {
    const std::size_t zero = field.find('\0');
    if (zero == std::string_view::npos) return std::string(field);
    const std::string_view plain = field.substr(0, zero);
    const std::string_view enc = field.substr(zero + 1);
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(enc[i]); };
    const auto plainAt = [&](std::size_t i) {
        return i < plain.size() ? static_cast<std::uint8_t>(plain[i]) : std::uint8_t{0};
    };
    std::u16string units;
    // Bounds the output, since a single run code can add up to 129 units.
    const std::size_t most = field.size();
    std::size_t pos = 0;
    if (enc.empty()) return std::string(plain);
    const std::uint16_t high = static_cast<std::uint16_t>(at(pos++) << 8);
    unsigned flags = 0, flagBits = 0;
    while (pos < enc.size() && units.size() < most) {
        if (flagBits == 0) {
            flags = at(pos++);
            flagBits = 8;
            if (pos >= enc.size()) break;
        }
        switch (flags >> 6 & 3) {
        case 0:
            units.push_back(at(pos++));
            break;
        case 1:
            // With high 0x0400, the byte 0x1F gives U+041F.
            units.push_back(static_cast<std::uint16_t>(high + at(pos++)));
            break;
        case 2:
            if (pos + 1 >= enc.size()) return platform::Utf16ToUtf8(units);
            units.push_back(static_cast<std::uint16_t>(at(pos) | at(pos + 1) << 8));
            pos += 2;
            break;
        default: {
            const unsigned length = at(pos++);
            const bool corrected = (length & 0x80) != 0;
            if (corrected && pos >= enc.size()) return platform::Utf16ToUtf8(units);
            const std::uint8_t correction = corrected ? at(pos++) : 0;
            // A run copies the plain name from the index the output has reached: length byte 3
            // copies five characters. The correction is added to the low byte modulo 256, before
            // the high byte is applied.
            for (unsigned n = (length & 0x7F) + 2; n > 0 && units.size() < most; --n) {
                const std::uint8_t b = plainAt(units.size());
                units.push_back(corrected ? static_cast<std::uint16_t>(
                                                high + static_cast<std::uint8_t>(b + correction))
                                          : b);
            }
        }
        }
        flags = flags << 2 & 0xFF;
        flagBits -= 2;
    }
    return platform::Utf16ToUtf8(units);
}

RarBlockRead ReadCheckedRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block) {
    std::uint8_t byte = 0;
    // Nothing at offset is a proper end only if the byte before it exists; otherwise the previous
    // block reached past the end of the file.
    if (readAt(offset, &byte, 1) == 0)
        return offset <= 0 || readAt(offset - 1, &byte, 1) == 1 ? RarBlockRead::End : RarBlockRead::Cut;
    if (!ReadRarBlock(readAt, offset, block)) return RarBlockRead::Cut;
    // Checked before the header is read whole: a size below two would make the size() - 2 below
    // wrap around, and a file block must have room for its name.
    if (block.HeadSize < kBaseHeaderSize ||
        (block.HeadType == kRarFileBlock && block.HeadSize < kRarBlockSize + block.NameLength))
        return RarBlockRead::Bad;
    std::vector<std::uint8_t> header(block.HeadSize);
    if (readAt(offset, header.data(), header.size()) != header.size()) return RarBlockRead::Cut;
    // The stored checksum is the low half of the CRC-32 of the header after its own two bytes.
    const auto crc = static_cast<std::uint16_t>(
        ::crc32(::crc32(0, nullptr, 0), header.data() + 2, static_cast<uInt>(header.size() - 2)));
    if (crc != Le16(header.data())) return RarBlockRead::Bad;
    return block.HeadType == kRarEndBlock ? RarBlockRead::End : RarBlockRead::Ok;
}

std::string RarVolumeName(const std::string& first, int number, bool newNumbering) {
    if (number == 0) return first;
    const std::string::size_type dot = first.rfind('.');
    const std::string::size_type slash = first.rfind('/');
    // A dot in a directory name does not count as an extension: "a.b/file" has none.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string base = hasExt ? first.substr(0, dot) : first;
    if (newNumbering) {
        // name.part1.rar: the number keeps the width of the first one.
        const std::string::size_type part = base.rfind(".part");
        if (part != std::string::npos && part + 5 < base.size()) {
            const std::size_t width = base.size() - part - 5;
            char digits[16];
            // number counts from 0 and the names from 1, so "x.part01.rar" with number 1 gives
            // "x.part02.rar".
            std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(width), number + 1);
            return base.substr(0, part + 5) + digits + ".rar";
        }
    }
    char ext[16];
    // The first volume keeps its own extension, so number 1 gives ".r00". Names without a ".part"
    // number end up here too.
    std::snprintf(ext, sizeof ext, ".r%02d", number - 1);
    return base + ext;
}

} // namespace qm::platform::rarlib
