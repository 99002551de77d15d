// libFuzzer target: the LHA header codec over the input in memory (each header's
// positions must move forwards and hold its data), then the input as an archive,
// tested by the reader and listed.
#include "archive/formats/lha/LhaHeader.h"
#include "archive/formats/tests/fuzz/MemoryReadAt.h"
#include "archive/formats/tests/fuzz/ReaderAndWalk.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::ReadAtFn readAt = qm::fuzz::MemoryReadAt(data, size);
    qm::TLhaHeader h;
    for (std::int64_t pos = qm::LhaFirstHeader(readAt, 0);
         qm::LhaParseHeader(readAt, pos, h) == qm::LhaRead::Ok; pos = h.NextPos) {
        if (h.NextPos <= pos || h.DataPos < pos || h.DataPos + h.DataSize != h.NextPos)
            std::abort();
        qm::LhaEntryName(h, true);
    }
    // Detection wants the method's first letters at offset 2.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 4) bytes.replace(2, 2, "-l");
    qm::fuzz::TestAndList(bytes, "lha");
    return 0;
}
