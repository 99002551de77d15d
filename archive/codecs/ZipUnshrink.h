#pragma once
// Decoder of zip method 1 (shrink): LZW with codes of 9 to 13 bits, least
// significant bit first, where the code 256 introduces a control value: 1 widens
// the codes by a bit, 2 frees the codes assigned since the previous clear that no
// other of them continues (a partial clear), to be assigned again lowest first.
#include "archive/codecs/ZipLegacy.h"

#include <cstdint>

namespace qm {

// Decodes until the packed data ends or `unpackedSize` bytes were produced (never
// more). A control value other than 1 or 2, widening past 13 bits, a first code that
// cannot be read or is no byte, and a code that leads through a free one give
// BadData with LegacyFault::BadBlock; a string longer than the 8192-byte stack gives
// BadData with LegacyFault::StackOverflow. What was decoded before a fault is written.
LegacyDecodeResult Unshrink(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                            CodecHooks& hooks);

} // namespace qm
