#pragma once
// What the zip legacy decoders (shrink, reduce) report besides a codec status: the
// fault of the packed data that ended the run.
#include "archive/codecs/CodecIo.h"

namespace qm {

enum class LegacyFault {
    None,
    BadBlock,      // a code, control value or follower index that the data cannot hold
    StackOverflow, // a shrink string longer than the decoder's stack
};

struct LegacyDecodeResult {
    CodecStatus status = CodecStatus::Done;
    LegacyFault fault = LegacyFault::None; // set exactly with BadData
};

} // namespace qm
