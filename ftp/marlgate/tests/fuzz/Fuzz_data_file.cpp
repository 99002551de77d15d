// The data file reader with the password unscrambler.
#include "ftp/marlgate/SiteFiles.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)qm::marlgate::ParseDataFile({reinterpret_cast<const char*>(data), size});
    } catch (const qm::marlgate::SiteFileError&) {
    }
    return 0;
}
