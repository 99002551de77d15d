// The first two bytes: the declared size in units of 64 bytes.
#include "archive/codecs/ZooLzw.h"
#include "archive/codecs/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::DecodeDeclared(
        data, size, 0, [](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::ZooDecodeLzw(source, sink, declared, hooks);
        });
}
