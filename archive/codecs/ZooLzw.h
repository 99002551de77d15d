#pragma once
// Decoder of ZOO method 1: LZW with codes of 9 to 13 bits, lowest bit first, a
// clear code (256) and an end code (257).
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

// Decodes until the end code or the end of the packed data. A code beyond the next
// free entry is BadData; the output never passes outputLimit bytes (BadData too).
CodecStatus ZooDecodeLzw(ByteSource& source, ByteSink& target, std::uint64_t outputLimit,
                         CodecHooks& hooks);

} // namespace qm
