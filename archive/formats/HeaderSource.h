#pragma once
// Where a format's header codec reads from: a read of count bytes at offset, which
// may come back short at the end of the file. Readers read through their archive
// stream, the lister through its read window. And the fields of what was read.
#include "archive/core/Stream32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qm {

using ReadAtFn = std::function<std::size_t(std::int64_t offset, void* buffer, std::size_t count)>;

// Little-endian fields of a header read into memory.
inline std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Appends value's size low bytes to out, low byte first.
inline void PutLe(std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads of stream at absolute offsets.
inline ReadAtFn StreamReadAt(TStream32& stream) {
    return [&stream](std::int64_t offset, void* buffer, std::size_t count) -> std::size_t {
        if (offset < 0 || stream.Seek64(offset, soFromBeginning) != offset) return 0;
        const std::int32_t got = stream.Read(buffer, static_cast<std::int32_t>(count));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    };
}

} // namespace qm
