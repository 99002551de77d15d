#pragma once
// Decoder of the static-Huffman LZH block format (-lh4-, -lh5-, -lh6- and the same
// bit format inside BH, ARJ and ZOO entries): blocks of up to 65535 symbols, each
// with its own code-length, literal/length and position codes.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

struct LzhParams {
    unsigned dicBit;          // position codes NP = dicBit + 1
    unsigned pBit;            // width of the position-code count field
    std::uint32_t windowSize; // output ring and largest input read
};

inline constexpr LzhParams kLzhLh4{12, 4, 26624};
inline constexpr LzhParams kLzhLh5{13, 4, 26624};
inline constexpr LzhParams kLzhLh6{15, 5, 32768};
inline constexpr LzhParams kLzhBhMethod1 = kLzhLh5;
inline constexpr LzhParams kLzhBhMethod3 = kLzhLh6;
inline constexpr LzhParams kLzhArj{16, 5, 26624};
inline constexpr LzhParams kLzhZoo{13, 4, 26624};

// Decodes one entry of `unpackedSize` bytes. A block count of 0 ends the data early
// and still gives Done: the caller's CRC check then fails. Never writes more than
// `unpackedSize` bytes.
CodecStatus LzhDecode(const LzhParams& params, ByteSource& source, ByteSink& target,
                      std::uint64_t unpackedSize, CodecHooks& hooks);

} // namespace qm
