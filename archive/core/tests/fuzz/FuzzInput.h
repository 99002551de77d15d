#pragma once
// Shared by the libFuzzer targets: a sink that only counts, and the declared size
// taken from the first input bytes.
#include "archive/core/CodecIo.h"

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

} // namespace qm::fuzz
