// First two bytes: the output's capacity (up to 32 KiB); the rest: the packed data.
#include "archive/codecs/MemoryInflate.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t capacity = (data[0] | data[1] << 8) & 0x7FFF;
    std::vector<std::uint8_t> output(capacity);
    if (qm::InflateInMemory(data + 2, size - 2, output.data(), capacity) > std::int64_t(capacity))
        std::abort();
    return 0;
}
