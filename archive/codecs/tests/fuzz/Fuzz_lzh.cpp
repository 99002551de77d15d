// First byte: the parameter set; next two: the declared size in units of 64 bytes.
#include "archive/codecs/tests/fuzz/FuzzInput.h"
#include "archive/codecs/LzhDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::LzhParams kParams[] = {qm::kLzhLh4, qm::kLzhLh5, qm::kLzhLh6, qm::kLzhArj};
    return qm::fuzz::DecodeDeclared(
        data, size, 1, [&](auto& source, auto& sink, std::uint64_t declared, auto& hooks) {
            qm::LzhDecode(kParams[data[0] % 4], source, sink, declared, hooks);
        });
}
