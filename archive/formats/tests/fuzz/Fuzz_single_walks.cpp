// libFuzzer target: the HA and MsGZ walks. The first input byte picks the signature
// put in front of the rest, so that every input reaches one of the walks.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string path = "/tmp/qm_fuzz_single_walks_" + std::to_string(::getpid());
    const std::string signature =
        (data[0] & 1) ? std::string("HA") : std::string("\x13\x5D\x65\x8C");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(signature.data(), 1, signature.size(), f);
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    qm::RegisterArchiveFormats();
    qm::TZipLister lister;
    lister.FileSpec = {"*"};
    lister.OnRead = [](qm::TZipCommon&, std::int64_t, int) {};
    lister.SetArchiveFile(path);
    lister.Activate();
    return 0;
}
