#include "platform/rarlib/RarBlocks.h"

#include "platform/LittleEndian.h"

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
    if ((HeadFlags & kRarHasData) || HeadType == kRarFileBlock) next += PackedSize;
    return next;
}

bool RarBlock::IsFolder() const {
    return HostOS == 3 ? (FileAttributes & 0x4000) != 0 : (FileAttributes & 0x10) != 0;
}

bool ReadRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block) {
    std::uint8_t b[kRarBlockSize] = {};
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
    block.FileName.resize(readAt(offset + kRarBlockSize, block.FileName.data(), block.NameLength));
    // A name stored with its Unicode form keeps the plain one before a zero byte.
    if (const auto zero = block.FileName.find('\0'); zero != std::string::npos)
        block.FileName.resize(zero);
    return true;
}

RarBlockRead ReadCheckedRarBlock(const RarReadAt& readAt, std::int64_t offset, RarBlock& block) {
    std::uint8_t byte = 0;
    if (readAt(offset, &byte, 1) == 0)
        return offset <= 0 || readAt(offset - 1, &byte, 1) == 1 ? RarBlockRead::End : RarBlockRead::Cut;
    if (!ReadRarBlock(readAt, offset, block)) return RarBlockRead::Cut;
    if (block.HeadSize < kBaseHeaderSize ||
        (block.HeadType == kRarFileBlock && block.HeadSize < kRarBlockSize + block.NameLength))
        return RarBlockRead::Bad;
    std::vector<std::uint8_t> header(block.HeadSize);
    if (readAt(offset, header.data(), header.size()) != header.size()) return RarBlockRead::Cut;
    const auto crc = static_cast<std::uint16_t>(
        ::crc32(::crc32(0, nullptr, 0), header.data() + 2, static_cast<uInt>(header.size() - 2)));
    if (crc != Le16(header.data())) return RarBlockRead::Bad;
    return block.HeadType == kRarEndBlock ? RarBlockRead::End : RarBlockRead::Ok;
}

std::string RarVolumeName(const std::string& first, int number, bool newNumbering) {
    if (number == 0) return first;
    const std::string::size_type dot = first.rfind('.');
    const std::string::size_type slash = first.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string base = hasExt ? first.substr(0, dot) : first;
    if (newNumbering) {
        // name.part1.rar: the number keeps the width of the first one.
        const std::string::size_type part = base.rfind(".part");
        if (part != std::string::npos && part + 5 < base.size()) {
            const std::size_t width = base.size() - part - 5;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(width), number + 1);
            return base.substr(0, part + 5) + digits + ".rar";
        }
    }
    char ext[16];
    std::snprintf(ext, sizeof ext, ".r%02d", number - 1);
    return base + ext;
}

} // namespace qm::platform::rarlib
