// First two bytes: the declared size in units of 64 bytes.
#include "archive/codecs/tests/fuzz/FuzzInput.h"
#include "archive/codecs/Lh1Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::DecodeDeclared(
        data, size, 0, [&](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::Lh1Decode(source, sink, declared, hooks);
        });
}
