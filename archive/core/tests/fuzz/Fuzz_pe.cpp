// libFuzzer target: the string resources of a program file.
#include "archive/core/PeResources.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::TReadAtProc readAt = [&](std::uint64_t offset, void* buffer, std::size_t count) {
        if (offset >= size) return std::size_t{0};
        count = std::min<std::size_t>(count, size - offset);
        std::memcpy(buffer, data + offset, count);
        return count;
    };
    for (std::uint32_t id = 0; id < 20; ++id)
        qm::PeStringResource(readAt, size, id);
    return 0;
}
