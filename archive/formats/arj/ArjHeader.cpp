/*
 * Reads one ARJ header into a TArjHeader and converts its date. ArjReadHeader first takes the id
 * and size, then the whole basic header with its CRC, and decodes the fields only once the CRC
 * matches; last it steps over the extended headers to find DataPos. The date methods choose the
 * meaning of FileDate by HostOs, so they need a header that was read with Ok.
 */
#include "archive/formats/arj/ArjHeader.h"

#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"

#include <array>
#include <cstring>

namespace qm {
namespace {

// The 4 bytes of id and size plus 30 fixed ones; the last field decoded, AccessMode, ends at byte
// 32.
constexpr std::size_t kFixedSize = 34;

} // namespace

bool TArjHeader::HoldsUnixTime() const {
    constexpr std::uint8_t kHostUnix = 2, kHostNext = 8;
    return HostOs == kHostUnix || HostOs == kHostNext;
}

std::int64_t TArjHeader::UnixTime() const {
    // FileDate is unsigned, so seconds from 2^31 on stay positive.
    return HoldsUnixTime() ? FileDate : DosDateTimeToUnix(FileDate);
}

TDateTime TArjHeader::Date() const {
    return HoldsUnixTime() ? UnixSecondsToDateTime(FileDate) : DosDateTimeToDateTime(FileDate);
}

HeaderRead ArjReadHeader(const ReadAtFn& readAt, std::int64_t offset, TArjHeader& header) {
    std::array<std::uint8_t, 4 + kArjMaxBasicHeader> buffer{};
    header = {};
    header.Offset = offset;
    if (readAt(offset, buffer.data(), 4) != 4) return HeaderRead::Cut;
    header.HeaderId = Get16(buffer.data());
    header.BasicHeaderSize = Get16(buffer.data() + 2);
    if (header.HeaderId != kArjHeaderId) return HeaderRead::Bad;
    // Tested before the CRC is read, as the end marker may be the last four bytes of the file.
    if (header.BasicHeaderSize == 0) return HeaderRead::End;
    // Keeps the read below inside the buffer of 4 + 2600 bytes.
    if (header.BasicHeaderSize > kArjMaxBasicHeader) return HeaderRead::Bad;
    const std::size_t size = 4 + std::size_t(header.BasicHeaderSize);
    std::uint8_t stored[4] = {};
    if (readAt(offset + 4, buffer.data() + 4, size - 4) != size - 4 ||
        readAt(offset + static_cast<std::int64_t>(size), stored, 4) != 4)
        return HeaderRead::Cut;
    std::uint32_t crc = kCrc32Start;
    UpdateCrc32(buffer.data() + 4, size - 4, crc);
    if (~crc != Get32(stored)) return HeaderRead::Bad;
    const std::uint8_t* p = buffer.data();
    header.FirstHeaderSize = p[4];
    if (header.FirstHeaderSize == 0) return HeaderRead::End;
    if (4 + std::size_t(header.FirstHeaderSize) > size || size < kFixedSize) return HeaderRead::Bad;
    header.ArchiverVersion = p[5];
    header.MinVersion = p[6];
    header.HostOs = p[7];
    header.Flags = p[8];
    header.Method = p[9];
    header.FileType = p[10];
    header.PasswordModifier = p[11];
    header.FileDate = Get32(p + 12);
    header.PackedSize = Get32(p + 16);
    header.UnpackedSize = Get32(p + 20);
    header.FileCrc = Get32(p + 24);
    header.FileSpecPosition = Get16(p + 28);
    header.AccessMode = Get16(p + 30);
    // The name ends at its zero byte inside the basic header, however long it is.
    const auto* name = reinterpret_cast<const char*>(p + 4 + header.FirstHeaderSize);
    const std::size_t room = size - 4 - header.FirstHeaderSize;
    const std::size_t nameLength = strnlen(name, room);
    // No zero byte was found. With a basic header of 40 bytes and a first header of 30, size is
    // 44, the name starts at 34 and room is 10, so a name may have up to 9 characters. A room of 0
    // is refused here too.
    if (nameLength == room) return HeaderRead::Bad;
    header.FileName.assign(name, nameLength);
    // The basic header's CRC, then extended headers (size, data, CRC) until size 0.
    std::int64_t pos = offset + static_cast<std::int64_t>(size) + 4;
    // Each turn moves pos by at least 7 bytes, so without a closing size of 0 the reads run out of
    // data and give Cut.
    for (;;) {
        std::uint8_t extSize[2];
        if (readAt(pos, extSize, 2) != 2) return HeaderRead::Cut;
        pos += 2;
        const std::uint16_t length = Get16(extSize);
        if (length == 0) break;
        pos += length + 4;
    }
    header.DataPos = pos;
    return HeaderRead::Ok;
}

} // namespace qm
