#pragma once
// The gzip reader's inflater: decodes the deflate data of a gzip file (stored, fixed
// and dynamic Huffman blocks), member after member. The source stands at the first
// member's deflate data (its header already read); every member's CRC-32 and size
// from its trailer are checked, and a following member's full header is read.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

struct InflateResult {
    CodecStatus status = CodecStatus::Done;
    unsigned members = 0;       // members decoded to their trailer
    std::uint64_t unpacked = 0; // bytes written
    std::uint32_t crc = 0;      // the last checked member's CRC-32, as its trailer stores it
};

InflateResult InflateEntry(ByteSource& source, ByteSink& target, CodecHooks& hooks);

} // namespace qm
