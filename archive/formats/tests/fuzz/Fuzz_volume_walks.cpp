// libFuzzer target: the lister's walks across volumes. The first byte picks the type
// (ACE, RAR, cabinet); the rest is cut in two at the second byte's share and written
// as the set's first and second volume, each after the type's signature. Every
// next-volume question is answered with the proposed file when it exists.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    struct Type {
        std::string signature;
        const char* first;
        const char* second;
    };
    static const Type types[] = {
        {std::string("\0\0\x1F\0\0\0\0**ACE**", 14), ".ace", ".c00"},
        {std::string("Rar!\x1A\x07\x00", 7), ".rar", ".r00"},
        {"MSCF", ".cab", ".cab2"},
    };
    const Type& type = types[data[0] % 3];
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = body.size() * data[1] / 255;
    const std::string base = "/tmp/qm_fuzz_walk_" + std::to_string(::getpid());
    if (!Write(base + type.first, type.signature + body.substr(0, cut)) ||
        !Write(base + type.second, type.signature + body.substr(cut)))
        return 0;
    qm::RegisterArchiveFormats();
    qm::TZipLister lister;
    lister.FileSpec = {"*"};
    lister.ShowEmptyDirs = true;
    lister.OnRead = [](qm::TZipCommon&, std::int64_t, int) {};
    lister.OnNextVolume = [](qm::TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
    lister.SetArchiveFile(base + type.first);
    lister.Activate();
    return 0;
}
