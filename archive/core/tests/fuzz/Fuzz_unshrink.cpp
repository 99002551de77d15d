// First two bytes: the declared size in units of 64 bytes.
#include "archive/core/ZipUnshrink.h"
#include "archive/core/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint64_t declared = std::uint64_t(data[0] | data[1] << 8) * 64;
    qm::MemorySource source({data + 2, size - 2});
    qm::fuzz::CountingSink sink;
    qm::CodecHooks hooks;
    qm::Unshrink(source, sink, declared, hooks);
    qm::fuzz::ExpectWithin(sink, declared);
    return 0;
}
