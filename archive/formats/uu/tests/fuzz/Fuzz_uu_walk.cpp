// libFuzzer target: the lister's UU walk over a text that begins "begin 644 " and goes
// on with the fuzz input.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/qm_fuzz_uu_walk_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fputs("begin 644 ", f);
    std::fwrite(data, 1, size, f);
    std::fputs("\n\n\n\n\n\n\n\n\n\n", f);
    std::fclose(f);
    qm::RegisterArchiveFormats();
    qm::TZipLister lister;
    lister.FileSpec = {"*"};
    lister.OnRead = [](qm::TZipCommon& c, std::int64_t, int) {
        if (c.Entry.FileName.size() > 255) std::abort();
    };
    lister.SetArchiveFile(path);
    lister.Activate();
    return 0;
}
