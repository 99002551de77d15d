// First byte: the compression factor; next two: the declared size in units of 64 bytes.
#include "archive/core/ZipUnreduce.h"
#include "archive/core/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int factor = 1 + data[0] % 4;
    const std::uint64_t declared = std::uint64_t(data[1] | data[2] << 8) * 64;
    qm::MemorySource source({data + 3, size - 3});
    qm::fuzz::CountingSink sink;
    qm::CodecHooks hooks;
    qm::Unreduce(factor, source, sink, declared, hooks);
    qm::fuzz::ExpectWithin(sink, declared);
    return 0;
}
