/*
 * Turns the bytes of one BH entry header into a TBhHeader and back. Reading goes through a
 * callback, so the same checks serve an archive file and a header kept in memory. The writer lays
 * down the fields in the order in which the reader expects them.
 */
#include "archive/formats/bh/BhHeader.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Whether the count bytes at b begin the signature.
bool SignatureBegins(const std::uint8_t* b, std::size_t count) {
    // Compares only the bytes that were read: a file ending right after 'B' passes here, and
    // BhReadHeader then calls it cut rather than bad.
    static constexpr std::uint8_t kSignature[] = {'B', 'H', 5, 7};
    return std::memcmp(b, kSignature, std::min(count, sizeof kSignature)) == 0;
}

} // namespace

HeaderRead BhReadHeader(const ReadAtFn& readAt, std::int64_t offset, TBhHeader& header) {
    // One byte more than the fixed part tells an end mark from a header of size 0.
    std::uint8_t b[kBhFixedSize + 1];
    header = {};
    header.Offset = offset;
    const std::size_t got = readAt(offset, b, sizeof b);
    if (got == 0) return HasByteBefore(readAt, offset) ? HeaderRead::End : HeaderRead::Cut;
    if (!SignatureBegins(b, got)) return HeaderRead::Bad;
    if (got < 6) return HeaderRead::Cut;
    const std::uint16_t total = Get16(b + 4);
    if (total == 0) return got <= kBhFixedSize ? HeaderRead::End : HeaderRead::Bad;
    if (got < kBhFixedSize) return HeaderRead::Cut;
    header.VersionMajor = b[7];
    header.VersionMinor = b[8];
    header.Flags = b[9];
    header.Method = b[10];
    header.FileDate = Get32(b + 11);
    header.PackedSize = Get32(b + 15);
    header.UnpackedSize = Get32(b + 19);
    header.FileCrc = Get32(b + 23);
    header.Attribute = Get16(b + 27);
    header.ExtraLength = Get16(b + 35);
    header.FileName.resize(Get16(b + 33));
    // A 5-byte name with 4 bytes of extra data needs a total of 46. The sum is wider than 16 bits,
    // so a huge name length cannot wrap round into a match.
    if (b[6] != kBhFixedSize || total != kBhFixedSize + header.FileName.size() + header.ExtraLength)
        return HeaderRead::Bad;
    if (header.Encrypted() && header.PackedSize < kBhCryptHeaderSize) return HeaderRead::Bad;
    if (readAt(offset + std::int64_t(kBhFixedSize), header.FileName.data(),
               header.FileName.size()) != header.FileName.size())
        return HeaderRead::Cut;
    return HeaderRead::Ok;
}

std::string BhWriteHeader(const TBhHeader& h) {
    std::string out;
    PutLe(out, kBhSignature, 4);
    // The field has two bytes, so the caller must keep 37 + name + extra at 65535 or less.
    PutLe(out, static_cast<std::uint32_t>(kBhFixedSize + h.FileName.size() + h.ExtraLength), 2);
    PutLe(out, kBhFixedSize, 1);
    PutLe(out, h.VersionMajor, 1);
    PutLe(out, h.VersionMinor, 1);
    PutLe(out, h.Flags, 1);
    PutLe(out, h.Method, 1);
    PutLe(out, h.FileDate, 4);
    PutLe(out, h.PackedSize, 4);
    PutLe(out, h.UnpackedSize, 4);
    PutLe(out, h.FileCrc, 4);
    PutLe(out, h.Attribute, 2);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<std::uint32_t>(h.FileName.size()), 2);
    PutLe(out, h.ExtraLength, 2);
    return out + h.FileName;
}

} // namespace qm
