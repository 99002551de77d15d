#pragma once
// Inflates raw deflate data held whole in memory into a buffer, in one call. Built for
// runs of many small entries: nothing is allocated, a block's decoding tables cover
// only its short codes (a longer code is decoded bit by bit), and the fixed tables
// are made once. Its verdicts are zlib's for the same data given whole.
#include <cstddef>
#include <cstdint>

namespace qm {

// The bytes produced when the data end within capacity; -1 for bad data, data that
// end before their last block does, or more output than capacity. Bytes after the
// last block are not looked at.
std::int64_t InflateInMemory(const std::uint8_t* input, std::size_t size, std::uint8_t* output,
                             std::size_t capacity);

} // namespace qm
