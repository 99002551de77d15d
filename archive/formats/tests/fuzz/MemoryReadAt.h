#pragma once
// The fuzz input as the header codecs read it: count bytes at offset, fewer at the end.
#include "archive/formats/HeaderSource.h"

#include <algorithm>
#include <cstring>

namespace qm::fuzz {

inline ReadAtFn MemoryReadAt(const std::uint8_t* data, std::size_t size) {
    return [data, size](std::int64_t offset, void* buffer, std::size_t count) -> std::size_t {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size) return 0;
        const std::size_t n = std::min(count, size - static_cast<std::size_t>(offset));
        std::memcpy(buffer, data + offset, n);
        return n;
    };
}

} // namespace qm::fuzz
