#pragma once
// Decoder of ARJ method 4 ("fastest"): literals and matches in a 32 KB window, with
// lengths and distances written as runs of 1 bits that pick the width of the value
// that follows.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

inline constexpr std::uint32_t kArjFastestWindow = 32768;

// Decodes one entry of unpackedSize bytes; never writes more. Packed data that ends
// before the entry is complete gives InputEnded (what was decoded is written).
CodecStatus ArjDecodeFastest(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                             CodecHooks& hooks);

} // namespace qm
