#pragma once
// What the zip reader's legacy decoders (shrink, reduce) report besides a codec
// status: the engine message that names a fault of the packed data.
#include "archive/core/CodecIo.h"

namespace qm {

inline constexpr int msgBadBlock = 25111;
inline constexpr int msgStackOverflow = 25298;

struct LegacyDecodeResult {
    CodecStatus status = CodecStatus::Done;
    int message = 0; // with BadData: msgBadBlock or msgStackOverflow
};

} // namespace qm
