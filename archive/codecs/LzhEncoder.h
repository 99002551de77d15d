#pragma once
// Encoder of the static-Huffman LZH block format for -lh5-, -lh6- and BH entries.
// It gives up ("unpackable") as soon as the packed data would not be smaller than
// the source; the caller then stores the entry instead and discards what the target
// received.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

struct LzhEncodeParams {
    unsigned dicBit; // dictionary of 2^dicBit bytes
    unsigned np;     // position alphabet
    unsigned pBit;   // width of the position-code count field
    // Search effort: candidates tried per search, the match length from which the
    // next position is not searched for a longer one, and the length that ends a search.
    unsigned maxChain = 64;
    unsigned lazyLen = 32;
    unsigned niceLen = 128;
};

inline constexpr LzhEncodeParams kLzhEncodeLh5{13, 14, 4};
// -lh6- and BH entries use a 16 KB dictionary, which their decoders read unchanged.
inline constexpr LzhEncodeParams kLzhEncodeLh6{14, 15, 5};
inline constexpr LzhEncodeParams kLzhEncodeBhFuse = kLzhEncodeLh6;

// Compresses the whole source (its PackedLeft is the source size) into target.
// Returns Done, Unpackable, Cancelled or WriteFailed.
CodecStatus LzhEncode(const LzhEncodeParams& params, ByteSource& source, ByteSink& target,
                      CodecHooks& hooks);

} // namespace qm
