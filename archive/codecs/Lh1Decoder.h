#pragma once
// Decoder of LHA -lh1- entries: LZSS over a 4096-byte dictionary, literals and match
// lengths coded by one adaptive Huffman tree, positions by a fixed code for their
// upper 6 bits followed by the lower 6 bits as they are.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

// Decodes one entry of `unpackedSize` bytes; never writes more.
CodecStatus Lh1Decode(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                      CodecHooks& hooks);

} // namespace qm
