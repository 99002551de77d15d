#pragma once
// What a component hands to the coder streams for one entry.
#include "archive/core/Crc.h"
#include "archive/core/ZipCrypt.h"
#include "platform/EventPump.h"

#include <cstdint>

namespace qm {

// The checksum accumulators and cipher keys of one archive operation. Each component
// owns one; readers and writers reset the accumulators at the start of every entry.
struct TCodecState {
    std::uint32_t Crc16 = kCrc16Start;
    std::uint32_t Crc32 = kCrc32Start;
    TZipKeys Keys;
    // The password character that ungarbles the next byte of a garbled entry (1-based).
    int ArjPasswordPos = 1;

    std::uint32_t& Accumulator(int kind) { return kind == ckCrc16 ? Crc16 : Crc32; }
};

struct TCoderInfo {
    std::uint32_t Crc = kCrc32Start; // running CRC register of the entry
    bool Encrypted = false;          // traditional zip encryption with Codec->Keys
    double* BytesLeft = nullptr;     // the component's count of bytes still to process
    const bool* Cancel = nullptr;    // the component's cancel flag
    bool EndOfStream = false;        // set by the decompressor when the data ended
    TCodecState* Codec = nullptr;    // required when Encrypted
    platform::EventPump* Pump = nullptr;
};

} // namespace qm
