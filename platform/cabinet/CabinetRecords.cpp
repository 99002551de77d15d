/*
 * Decodes the records of a cabinet from bytes fetched through the caller's read-at function. The
 * header comes first, because its offsets, counts and reserve sizes locate the folder, file and
 * data block records. Records of varying length hand back where the next one starts, so a caller
 * walks them in order. A reader that returns false may leave its output partly filled.
 */
#include "platform/cabinet/CabinetRecords.h"

#include "platform/LittleEndian.h"

namespace qm::platform::cabinet {
namespace {

// A zero-terminated string at offset; at most kCabMaxName bytes are kept, and offset
// moves past its zero byte. False when the file ends first.
bool ReadZString(const CabReadAt& readAt, std::int64_t& offset, std::string& text) {
    text.clear();
    char chunk[64];
    for (;;) {
        // A chunk may run past the string's end; offset counts only the bytes used. "ab" at 100
        // leaves offset at 103.
        const std::size_t got = readAt(offset, chunk, sizeof chunk);
        if (got == 0) return false;
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == '\0') {
                offset += static_cast<std::int64_t>(i) + 1;
                return true;
            }
            // Bytes past the limit are dropped but still scanned, since the next field starts
            // after the real zero byte.
            if (text.size() < kCabMaxName) text.push_back(chunk[i]);
        }
        offset += static_cast<std::int64_t>(got);
    }
}

} // namespace

bool ReadCabinetHeader(const CabReadAt& readAt, std::int64_t offset, CabinetHeader& h) {
    std::uint8_t b[kCabFixedHeaderSize];
    if (readAt(offset, b, sizeof b) != sizeof b || Le32(b) != 0x4643534Du) return false;
    h.CabinetSize = Le32(b + 8);
    h.FilesOffset = Le32(b + 16);
    h.VersionMinor = b[24];
    h.VersionMajor = b[25];
    h.FolderCount = Le16(b + 26);
    h.FileCount = Le16(b + 28);
    h.CabFlags = Le16(b + 30);
    h.SetID = Le16(b + 32);
    h.CabinetIndex = Le16(b + 34);
    std::int64_t pos = offset + static_cast<std::int64_t>(kCabFixedHeaderSize);
    if (h.CabFlags & kCabFlagReserve) {
        std::uint8_t r[4];
        if (readAt(pos, r, sizeof r) != sizeof r) return false;
        h.HeaderReserveSize = Le16(r);
        h.FolderReserveSize = r[2];
        h.DataReserveSize = r[3];
        // Only the header's own reserve area lies here. With offset 0 and 20 reserve bytes, pos
        // becomes 36 + 4 + 20 = 60.
        pos += 4 + h.HeaderReserveSize;
    }
    if ((h.CabFlags & kCabFlagPrevious) &&
        (!ReadZString(readAt, pos, h.PreviousCabinet) || !ReadZString(readAt, pos, h.PreviousDisk)))
        return false;
    if ((h.CabFlags & kCabFlagNext) &&
        (!ReadZString(readAt, pos, h.NextCabinet) || !ReadZString(readAt, pos, h.NextDisk)))
        return false;
    // This already includes offset, while FilesOffset stays relative to the cabinet's start.
    h.FoldersOffset = pos;
    return true;
}

bool ReadCabinetFolder(const CabReadAt& readAt, std::int64_t offset, CabinetFolder& folder) {
    std::uint8_t b[kCabFolderRecordSize];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    folder.DataOffset = Le32(b);
    folder.DataBlockCount = Le16(b + 4);
    folder.CompressionType = Le16(b + 6);
    return true;
}

bool ReadCabinetFileRecord(const CabReadAt& readAt, std::int64_t offset, CabinetFileRecord& f) {
    std::uint8_t b[kCabFileRecordSize];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    f.FileSize = Le32(b);
    f.FolderOffset = Le32(b + 4);
    f.FolderIndex = Le16(b + 8);
    f.FileDate = Le16(b + 10);
    f.FileTime = Le16(b + 12);
    f.FileAttributes = Le16(b + 14);
    // Starts at the name; ReadZString then moves it past the zero byte to the next record.
    f.NextOffset = offset + static_cast<std::int64_t>(kCabFileRecordSize);
    return ReadZString(readAt, f.NextOffset, f.EntryName);
}

std::uint32_t CabBlockChecksum(const std::uint8_t* p, std::size_t n, std::uint32_t seed) {
    std::uint32_t sum = seed;
    for (; n >= 4; n -= 4, p += 4)
        sum ^= Le32(p);
    // The tail is packed in the opposite order to the full words: bytes 11 22 33 (hex) give
    // 0x112233, not 0x332211.
    std::uint32_t last = 0;
    for (; n > 0; --n)
        last |= std::uint32_t(*p++) << (8 * (n - 1));
    return sum ^ last;
}

bool ReadCabinetDataBlock(const CabReadAt& readAt, std::int64_t offset, std::uint8_t reserve,
                          CabinetDataBlock& block) {
    constexpr std::size_t kHeaderSize = 8;
    std::uint8_t b[kHeaderSize];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    block.Checksum = Le32(b);
    block.PackedBytes = Le16(b + 4);
    block.UnpackedBytes = Le16(b + 6);
    // The reserve bytes sit between sizes and data and stay out of the checksum.
    const std::int64_t data = offset + static_cast<std::int64_t>(kHeaderSize) + reserve;
    block.NextOffset = data + block.PackedBytes;
    std::vector<std::uint8_t> bytes(block.PackedBytes);
    if (readAt(data, bytes.data(), bytes.size()) != bytes.size()) return false;
    // The data's sum seeds the sum over the two size fields. A missing or wrong checksum still
    // returns true, so callers must look at Verified.
    block.Verified = block.Checksum != 0 &&
                     CabBlockChecksum(b + 4, 4, CabBlockChecksum(bytes.data(), bytes.size(), 0)) ==
                         block.Checksum;
    return true;
}

bool ReadCabinetFileRecords(const CabReadAt& readAt, std::int64_t cabinetStart,
                            const CabinetHeader& header, std::vector<CabinetFileRecord>& files) {
    files.clear();
    std::int64_t pos = cabinetStart + header.FilesOffset;
    // Names vary in length, so a record is found only through the one before it. On failure, files
    // keeps the records read so far.
    for (unsigned i = 0; i < header.FileCount; ++i) {
        CabinetFileRecord f;
        if (!ReadCabinetFileRecord(readAt, pos, f)) return false;
        pos = f.NextOffset;
        files.push_back(std::move(f));
    }
    return true;
}

} // namespace qm::platform::cabinet
