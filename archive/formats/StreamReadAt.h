#pragma once
// Reads at an offset of a stream, for the header codecs that take a read function.
#include "archive/core/Stream32.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace qm {

using TReadAtFn = std::function<std::size_t(std::int64_t offset, void* buffer, std::size_t count)>;

// count bytes at offset of stream, fewer at its end.
inline TReadAtFn StreamReadAt(TStream32& stream) {
    return [&stream](std::int64_t offset, void* buffer, std::size_t count) -> std::size_t {
        if (stream.Seek64(offset, soFromBeginning) != offset) return 0;
        std::size_t done = 0;
        while (done < count) {
            const auto want = static_cast<std::int32_t>(
                std::min<std::size_t>(count - done, std::numeric_limits<std::int32_t>::max()));
            const std::int32_t got = stream.Read(static_cast<std::uint8_t*>(buffer) + done, want);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    };
}

} // namespace qm
