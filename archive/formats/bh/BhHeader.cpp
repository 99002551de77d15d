#include "archive/formats/bh/BhHeader.h"

namespace qm {

BhRead BhReadHeader(const ReadAtFn& readAt, std::int64_t offset, TBhHeader& header) {
    std::uint8_t b[kBhFixedSize];
    header = {};
    header.Offset = offset;
    const std::size_t got = readAt(offset, b, sizeof b);
    if (got < 6 || Get32(b) != kBhSignature || Get16(b + 4) == 0) return BhRead::End;
    if (got < sizeof b) return BhRead::Bad;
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
    if (readAt(offset + std::int64_t(kBhFixedSize), header.FileName.data(),
               header.FileName.size()) != header.FileName.size())
        return BhRead::Bad;
    if (header.Encrypted() && header.PackedSize < kBhCryptHeaderSize) return BhRead::Bad;
    return BhRead::Ok;
}

std::string BhWriteHeader(const TBhHeader& h) {
    std::string out;
    PutLe(out, kBhSignature, 4);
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
