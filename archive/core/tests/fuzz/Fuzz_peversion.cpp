// libFuzzer target: the version information of a program file.
#include "archive/core/PeVersionInfo.h"
#include "archive/core/tests/fuzz/MemoryReadAt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto info = qm::PeVersionInfo(qm::fuzz::MemoryReadAt(data, size), size)) {
        info->Value("CompanyName");
        info->Language();
    }
    return 0;
}
