#pragma once
// Runs the explode decoder for the zip reader and turns its faults into the engine's
// messages.
#include "archive/core/ComponentIo.h"

#include <cstdint>
#include <string>

namespace qm {

// The message of a tree that is no prefix code, or of a code that no tree leaf holds.
inline constexpr int msgAmbiguousShannonFano = 25293;

// Decodes an imploded zip entry of the component, from entry.Source (deciphered as
// it is read when decrypt) through DecryptAndWriteProc with the CRC-32 kept. A tree
// that is no prefix code reports 25293 for name and gives false: the entry was not
// decoded. A code that leads nowhere raises 25293 after what was decoded is written;
// so does a write failure (25136) and a lack of memory. Packed data that ends early
// ends the entry quietly: the CRC check judges it.
bool ExplodeZipEntry(TZipCommon& component, std::uint16_t flags, bool decrypt, CodecEntry& entry,
                     const std::string& name);

} // namespace qm
