// First byte: the parameter set; next two: the declared size in KB.
#include "archive/formats/LzhDecoder.h"
#include "archive/core/tests/fuzz/FuzzInput.h"

// Decodes the bytes after the three parameter bytes into a counting sink and checks the sink
// against the declared size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const qm::LzhParams kParams[] = {qm::kLzhLh4, qm::kLzhLh5, qm::kLzhLh6, qm::kLzhArj};
    const qm::LzhParams& params = kParams[data[0] % 4];
    // Little-endian count of 64-byte units: 0x10 0x00 declares 1024 bytes.
    const std::uint64_t declared = std::uint64_t(data[1] | data[2] << 8) * 64;
    qm::MemorySource source({data + 3, size - 3});
    qm::fuzz::CountingSink sink;
    qm::CodecHooks hooks;
    qm::LzhDecode(params, source, sink, declared, hooks);
    qm::fuzz::ExpectWithin(sink, declared);
    return 0;
}
