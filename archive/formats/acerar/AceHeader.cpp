/*
 * Decodes ACE headers from fixed buffers filled through a read function. A short read of the fixed
 * part gives false, so fields are taken from complete buffers only.
 */
#include "archive/formats/acerar/AceHeader.h"

namespace qm {

bool ReadAceMainHeader(const ReadAtFn& readAt, std::int64_t offset, TAceMainHeader& main) {
    std::uint8_t b[kAceMainHeaderRead];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    main.HeadSize = Get16(b + 2);
    main.VersionCreated = b[15];
    // HeadSize leaves out the 2 bytes of CRC and 2 of size: at offset 0, a size of 49 gives 53.
    main.FirstHeader = offset + 4 + main.HeadSize;
    return true;
}

bool ReadAceFileHeader(const ReadAtFn& readAt, std::int64_t offset, TAceFileHeader& header) {
    std::uint8_t b[kAceFileHeaderSize];
    if (readAt(offset, b, sizeof b) != sizeof b) return false;
    // Callers reuse one header in a loop, so the last entry's values are cleared first.
    header = {};
    header.Offset = offset;
    header.HeadSize = Get16(b + 2);
    header.HeadType = b[4];
    if (!header.IsFile()) return true;
    header.HeadFlags = Get16(b + 5);
    header.PackedSize = Get32(b + 7);
    header.UnpackedSize = Get32(b + 11);
    header.FileTime = Get32(b + 15);
    header.FileAttributes = Get32(b + 19);
    header.FileCrc = Get32(b + 23);
    header.TechInfo = Get32(b + 27);
    header.FileName.resize(Get16(b + 33));
    header.FileName.resize(readAt(offset + static_cast<std::int64_t>(kAceFileHeaderSize),
                                  header.FileName.data(), header.FileName.size()));
    return true;
}

} // namespace qm
