// libFuzzer target: the version information of a program file.
#include "archive/core/PeVersionInfo.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::TReadAtProc readAt = [&](std::uint64_t offset, void* buffer, std::size_t count) {
        if (offset >= size) return std::size_t{0};
        count = std::min<std::size_t>(count, size - offset);
        std::memcpy(buffer, data + offset, count);
        return count;
    };
    if (const auto info = qm::PeVersionInfo(readAt, size)) {
        info->Value("CompanyName");
        info->Language();
    }
    return 0;
}
