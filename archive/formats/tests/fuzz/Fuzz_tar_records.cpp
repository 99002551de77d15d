// libFuzzer target: the walk over a tar archive's records (long names, pax headers,
// prefixes) as the reader and the lister make it.
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/tests/fuzz/MemoryReadAt.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::ReadAtFn readAt = qm::fuzz::MemoryReadAt(data, size);
    qm::TarEntry entry;
    for (std::int64_t at = 0; qm::ReadTarEntry(readAt, at, entry) == qm::TarRead::Entry;
         at = entry.Next()) {
        if (entry.Next() <= at || entry.Name.empty()) std::abort();
    }
    return 0;
}
