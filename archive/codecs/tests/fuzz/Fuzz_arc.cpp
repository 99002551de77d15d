// First byte: the ARC method (1 to 9); next two: the declared size in units of 64 bytes.
#include "archive/codecs/ArcDecoders.h"
#include "archive/codecs/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::DecodeDeclared(
        data, size, 1, [&](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::ArcDecode(data[0] % 9 + 1, source, sink, declared, hooks);
        });
}
