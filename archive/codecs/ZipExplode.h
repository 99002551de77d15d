#pragma once
// Decoder of imploded zip entries (method 6): LZ77 over a 4096- or 8192-byte window,
// with match lengths, the upper bits of match distances and, optionally, literals
// coded by Shannon-Fano trees that precede the data.
#include "archive/codecs/CodecIo.h"

#include <cstdint>

namespace qm {

struct ExplodeParams {
    bool LargeWindow = false; // 8192-byte window with 7 low distance bits (else 4096, 6)
    bool LiteralTree = false; // literals coded by a tree, matches of 3 or more (else 2)
};

// The settings an entry's general-purpose flags select (bits 1 and 2).
ExplodeParams ExplodeParamsOf(std::uint16_t flags);

enum class ExplodeFault {
    None,
    BadTree, // a tree description that is no prefix code: nothing was decoded
    BadCode, // a bit pattern that no leaf of a tree holds: decoding stopped there
};

struct ExplodeResult {
    CodecStatus status = CodecStatus::Done; // BadData exactly when fault is set
    ExplodeFault fault = ExplodeFault::None;
};

// Decodes one entry of unpackedSize bytes; never writes more. Output stops early,
// with InputEnded, when the packed data runs out. Distances that reach before the
// start of the entry repeat zero bytes.
ExplodeResult Explode(const ExplodeParams& params, ByteSource& source, ByteSink& target,
                      std::uint64_t unpackedSize, CodecHooks& hooks);

} // namespace qm
