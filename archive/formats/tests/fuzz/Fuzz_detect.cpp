// libFuzzer target: type detection of arbitrary file content, then the listing of
// whatever was detected.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <unistd.h>

// Puts the input in a temporary file, one per process and rewritten by later runs, then has a
// lister open that file and walk it with the mask "*". The corrupt-header handler sets cancel to
// false, so that callback does not ask to stop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/qm_fuzz_detect_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    qm::RegisterArchiveFormats();
    qm::TZipLister lister;
    lister.FileSpec = {"*"};
    lister.OnRead = [](qm::TZipCommon&, std::int64_t, int) {};
    lister.OnCorruptZipHeader = [](qm::TZipCommon&, qm::THeaderTypeState, bool& cancel) {
        cancel = false;
    };
    lister.SetArchiveFile(path);
    lister.Activate();
    return 0;
}
