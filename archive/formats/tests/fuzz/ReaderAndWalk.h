#pragma once
// The fuzz input written to a file and handed to the reader of its detected type in
// test mode, then to the lister's walk.
#include "archive/core/UnBase.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace qm::fuzz {

inline void TestAndList(const std::string& bytes, const char* tag) {
    static const std::string path =
        std::string("/tmp/qm_fuzz_") + tag + "_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    RegisterArchiveFormats();
    TZipLister lister;
    lister.SetArchiveFile(path);
    const TArchiveFormat* format = FindArchiveFormat(lister.ArcType());
    if (!format || !format->MakeReader) return;
    const std::unique_ptr<TUnBase> reader = format->MakeReader(lister.ArcType());
    reader->FileSpec = {"*"};
    reader->Passwords = {"pw"};
    reader->SetArchiveFile(path);
    reader->Test();
    lister.FileSpec = {"*"};
    lister.ShowEmptyDirs = true;
    lister.OnRead = [](TZipCommon&, std::int64_t, int) {};
    lister.Activate();
}

} // namespace qm::fuzz
