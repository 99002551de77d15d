#pragma once
// Runs the shrink and reduce decoders for the zip reader: packed bytes through the
// component's input routine (deciphered when the entry is encrypted), output through
// its decrypt-and-write routine with the CRC-32 kept, progress by the bytes produced.
#include "archive/codecs/ZipLegacy.h"
#include "archive/core/ComponentIo.h"

#include <string>

namespace qm {

inline constexpr int msgBadBlock = 25111;

// The engine's message for a decoder fault; 0 for none.
int LegacyFaultMessage(LegacyFault fault);

// Decodes an entry of method 1 to 5. Shrink faults are raised (25111, 25298) and end
// the run; reduce faults are reported (25111) and end the entry, whose CRC check then
// judges it. Data that ends early ends the entry quietly. Write failures leave as
// the write routine's exception.
void DecodeLegacyZipEntry(TZipCommon& component, int method, bool decrypt, CodecEntry& entry,
                          const std::string& name);

} // namespace qm
