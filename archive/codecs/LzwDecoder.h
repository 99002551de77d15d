#pragma once
// The decoder of .Z files: the LZW method of the Unix compress program. The source
// stands at the file's first byte (signature 1F 9D and the flags byte); codes are
// packed from the least significant bit, widen from 9 bits to the flags' MaxBits
// (9 to 16), and in block mode code 256 clears the table. At every width change and
// clear the rest of the current group of eight codes is padding.
#include "archive/codecs/CodecIo.h"

namespace qm {

// Done when the input was used up without a fault; BadData for a wrong signature,
// reserved flag bits, MaxBits outside 9-16, a first code above 255 or a code above
// the next free one (what was decoded before is written).
CodecStatus UnLzw(ByteSource& source, ByteSink& target, CodecHooks& hooks);

} // namespace qm
