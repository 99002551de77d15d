// libFuzzer target: the UU and XX decoding over the fuzz input in memory, header and
// data lines, as a first volume and as a further one.
#include "archive/formats/uu/UuDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

qm::UuReadFn MemoryInput(const std::uint8_t* data, std::size_t size) {
    return [data, size, at = std::size_t{0}](void* buffer, std::int32_t count) mutable {
        const std::size_t n = std::min(size - at, static_cast<std::size_t>(count));
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<std::int32_t>(n);
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A data line gives at most 63 bytes.
    const qm::UuWriteFn write = [](const std::uint8_t*, std::size_t count) {
        if (count > 63) std::abort();
    };
    qm::UuDecoder decoder;
    qm::UuLineInput input;
    input.Reset(MemoryInput(data, size), 97);
    if (decoder.UuParseHeader(input) == qm::UuHeaderResult::Ok) decoder.UuDecodeLines(input, write);
    input.Reset(MemoryInput(data, size), 4096);
    decoder.UuSkipToBegin(input);
    decoder.UuDecodeLines(input, write);
    return 0;
}
