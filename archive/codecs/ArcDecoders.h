#pragma once
// Decoders of the ARC methods: stored (1, 2), packed run-length (3), squeezed
// Huffman (4), crunched LZW with a fixed 12-bit table (5, 6, 7), crunched dynamic
// LZW up to 12 bits (8) and squashed dynamic LZW up to 13 bits (9).
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

// Why the data of a BadData result is not valid.
enum class ArcFault {
    None,
    BadTree,       // a squeeze tree with too many nodes or children out of range
    BadCode,       // an LZW code beyond the entries the table holds so far
    StackOverflow, // a string longer than the decode stack (a cycle in the table)
    BadBitCount,   // method 8 data that does not announce 12-bit codes
};

struct ArcDecodeResult {
    CodecStatus status = CodecStatus::Done;
    ArcFault fault = ArcFault::None;
};

// Whether ArcDecode takes the method.
constexpr bool ArcMethodDecoded(int method) {
    return method >= 1 && method <= 9;
}

// Decodes one entry until its packed data ends (or the squeeze end code), or until
// it has produced outputLimit bytes (the header's size): arc's squeezed data decodes
// to one byte more than the file it holds, and crafted data to any amount.
ArcDecodeResult ArcDecode(int method, ByteSource& source, ByteSink& target,
                          std::uint64_t outputLimit, CodecHooks& hooks);

} // namespace qm
