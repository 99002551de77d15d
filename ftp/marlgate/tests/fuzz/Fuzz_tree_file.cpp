// The tree file reader, and the writer over whatever it accepted.
#include "ftp/marlgate/SiteFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto nodes = qm::marlgate::ParseTreeFile({reinterpret_cast<const char*>(data), size});
        const auto again = qm::marlgate::ParseTreeFile(qm::marlgate::FormatTreeFile(nodes));
        if (again.size() != nodes.size()) std::abort();
    } catch (const qm::marlgate::SiteFileError&) {
    }
    return 0;
}
