#pragma once
// The data descriptor that follows an entry written with its sizes after the data
// (flag bit 3): found by its contents, so that a walk over the local headers can step
// over such an entry.
#include "archive/core/Stream32.h"

#include <cstdint>

namespace qm {

struct TZipDataDescriptor {
    std::uint32_t Crc32 = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    // Offset of the record after the descriptor.
    std::int64_t Next = 0;
};

// Searches source from dataStart (the entry's first data byte) up to end for the
// entry's descriptor: a signed one ("PK" 07 08, CRC, sizes) or an unsigned one (CRC,
// sizes) followed by a zip record or the end, whose packed size is its distance from
// dataStart. False when there is none.
bool FindDataDescriptor(TStream32& source, std::int64_t dataStart, std::int64_t end,
                        TZipDataDescriptor& found);

} // namespace qm
