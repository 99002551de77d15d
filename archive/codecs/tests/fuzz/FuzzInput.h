#pragma once
// Shared by the libFuzzer targets: a sink that only counts, and the run of a decoder
// over an input that begins with its settings and the size it is to produce.
#include "archive/codecs/CodecIo.h"

#include <cstdint>
#include <cstdlib>

namespace qm::fuzz {

class CountingSink : public ByteSink {
public:
    bool Write(const std::uint8_t*, std::size_t size) override {
        total += size;
        return true;
    }
    std::uint64_t total = 0;
};

// Checks that a decoder kept to the size it was given.
inline void ExpectWithin(const CountingSink& sink, std::uint64_t size) {
    if (sink.total > size) std::abort();
}

// Runs decode over an input laid out as: paramBytes bytes that the target reads for
// the decoder's settings, two bytes of declared size in units of 64 bytes, then the
// packed data; aborts when the decoder wrote more than it was given.
template <class Decode>
int DecodeDeclared(const std::uint8_t* data, std::size_t size, std::size_t paramBytes,
                   Decode decode) {
    if (size < paramBytes + 2) return 0;
    const std::uint64_t declared = std::uint64_t(data[paramBytes] | data[paramBytes + 1] << 8) * 64;
    MemorySource source({data + paramBytes + 2, size - paramBytes - 2});
    CountingSink sink;
    CodecHooks hooks;
    decode(source, sink, declared, hooks);
    ExpectWithin(sink, declared);
    return 0;
}

} // namespace qm::fuzz
