// libFuzzer target: the gzip and .Z header as the reader and the lister read it, and
// the entry name made from it.
#include "archive/formats/gzip/GzipHeader.h"
#include "archive/formats/tests/fuzz/MemoryReadAt.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::GzipHeader header;
    if (!qm::ReadGzipFields(qm::fuzz::MemoryReadAt(data, size), static_cast<std::int64_t>(size),
                            header))
        return 0;
    if (header.DataStart > static_cast<std::int64_t>(size) || header.Name.size() > qm::kGzipMaxName)
        std::abort();
    qm::GzipEntryName(header, "archive.tar.gz");
    return 0;
}
