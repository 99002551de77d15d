#pragma once
// Decoder of zip methods 2 to 5 (reduce with compression factor 1 to 4): bytes
// coded by follower sets (per preceding byte, up to 32 likely next bytes sent by
// index), then expanded: the escape byte 144 introduces a copy of 3 or more bytes
// from up to 4096 bytes back, or stands for itself when followed by 0.
#include "archive/codecs/ZipLegacy.h"

#include <cstdint>

namespace qm {

// Decodes until the packed data ends or `unpackedSize` bytes were produced (never
// more). A follower set of more than 32 bytes and a follower index beyond its set
// give BadData with LegacyFault::BadBlock. What was decoded before a fault is written.
LegacyDecodeResult Unreduce(int factor, ByteSource& source, ByteSink& target,
                            std::uint64_t unpackedSize, CodecHooks& hooks);

} // namespace qm
