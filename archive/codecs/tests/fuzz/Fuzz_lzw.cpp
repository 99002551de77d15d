/*
 * Runs UnLzw over the whole input as packed data, with no settings or declared size ahead of it.
 */
#include "archive/codecs/tests/fuzz/FuzzInput.h"
#include "archive/codecs/LzwDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::MemorySource source({data, size});
    qm::fuzz::CountingSink sink;
    qm::CodecHooks hooks;
    qm::UnLzw(source, sink, hooks);
    return 0;
}
