// libFuzzer target: the BH header codec over the input in memory, then the input
// behind a BH signature as an archive, tested by the reader and listed.
#include "archive/formats/bh/BhHeader.h"
#include "archive/formats/tests/fuzz/MemoryReadAt.h"
#include "archive/formats/tests/fuzz/ReaderAndWalk.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = "BH\x05\x07";
    bytes.append(reinterpret_cast<const char*>(data), size);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const qm::ReadAtFn readAt = qm::fuzz::MemoryReadAt(b, bytes.size());
    qm::TBhHeader h;
    for (std::int64_t pos = 0; qm::BhReadHeader(readAt, pos, h) == qm::HeaderRead::Ok; pos = h.NextPos())
        if (h.NextPos() <= pos || h.DataSize() > h.PackedSize) std::abort();
    qm::fuzz::TestAndList(bytes, "bh");
    return 0;
}
