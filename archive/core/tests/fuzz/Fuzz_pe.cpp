// libFuzzer target: the string resources of a program file.
#include "archive/core/tests/fuzz/MemoryReadAt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::TReadAtProc readAt = qm::fuzz::MemoryReadAt(data, size);
    for (std::uint32_t id = 0; id < 20; ++id)
        qm::PeStringResource(readAt, size, id);
    return 0;
}
