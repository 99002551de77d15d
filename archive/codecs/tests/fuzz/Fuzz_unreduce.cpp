// First byte: the compression factor; next two: the declared size in units of 64 bytes.
#include "archive/codecs/ZipUnreduce.h"
#include "archive/codecs/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::DecodeDeclared(
        data, size, 1, [&](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::Unreduce(1 + data[0] % 4, source, sink, declared, hooks);
        });
}
