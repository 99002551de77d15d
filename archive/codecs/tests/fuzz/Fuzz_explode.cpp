// libFuzzer target of the imploded-entry decoder. First byte: the entry flags (bit 1
// the 8K window, bit 2 the literal tree); next two: the declared size in units of 64
// bytes.
#include "archive/codecs/ZipExplode.h"
#include "archive/codecs/tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qm::fuzz::DecodeDeclared(
        data, size, 1, [&](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::Explode(qm::ExplodeParamsOf(data[0]), source, sink, declared, hooks);
        });
}
