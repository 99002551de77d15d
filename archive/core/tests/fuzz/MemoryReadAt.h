#pragma once
// The fuzzers' input as a file the resource readers read.
#include "archive/core/PeResources.h"

#include <algorithm>
#include <cstring>

namespace qm::fuzz {

inline TReadAtProc MemoryReadAt(const std::uint8_t* data, std::size_t size) {
    return [=](std::uint64_t offset, void* buffer, std::size_t count) {
        if (offset >= size) return std::size_t{0};
        count = std::min<std::size_t>(count, size - offset);
        std::memcpy(buffer, data + offset, count);
        return count;
    };
}

} // namespace qm::fuzz
