// libFuzzer target: the input as an ARJ, ARC, ZOO, cabinet or RAR archive (by its first
// byte, which is replaced by the type's signature), tested by that type's reader: the
// cabinet through the cabinet library layer, the RAR archive through the reader's
// header walk and the RAR library layer.
#include "archive/core/UnBase.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const std::string signatures[] = {"\x60\xEA", "\x1A", "ZOO 2.10 Archive.\x1A", "MSCF",
                                             std::string("Rar!\x1A\x07\x00", 7)};
    std::string bytes = signatures[data[0] % 5];
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    static const std::string path = "/tmp/qm_fuzz_legacy_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    qm::RegisterArchiveFormats();
    qm::TZipLister probe;
    probe.SetArchiveFile(path);
    const qm::TArchiveFormat* format = qm::FindArchiveFormat(probe.ArcType());
    if (!format || !format->MakeReader) return 0;
    const std::unique_ptr<qm::TUnBase> reader = format->MakeReader(probe.ArcType());
    reader->FileSpec = {"*"};
    reader->OnGetPassword = [](qm::TZipCommon&, const std::string&, std::string& password,
                               bool& tryAgain) {
        password = "pw";
        tryAgain = true;
    };
    reader->SetArchiveFile(path);
    reader->Test();
    return 0;
}
