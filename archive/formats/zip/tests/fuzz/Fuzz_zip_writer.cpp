// libFuzzer target: the zip writer's reading of an old archive's directory, through a
// delete run and through the comment loader and commit.
#include "archive/formats/zip/Zip.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// Writes the input to a file twice, since the delete run may change the archive and the comment
// path should start from the same bytes. An input that cannot be written whole is skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps parallel fuzzing processes off each other's file.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_zip_writer_" + std::to_string(::getpid()) + ".zip"))
            .string();
    const auto write = [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
        return ok;
    };
    if (!write()) return 0;
    {
        qm::TZip zip;
        zip.Switch = qm::swDelete;
        zip.FileSpec = {"a*"};
        zip.SetArchiveFile(path);
        zip.Compress();
    }
    if (!write()) return 0;
    qm::TZip zip;
    zip.SetArchiveFile(path);
    const int count = zip.LoadComments();
    std::string name, comment;
    for (int i = 0; i < count; ++i)
        zip.GetFileComment(i, name, comment);
    // Called whatever count is, so index 0 is also tried on an archive without entries.
    zip.SetFileComment(0, "fuzz");
    zip.SetArchiveComment("fuzz");
    zip.CommitComments();
    std::remove(path.c_str());
    return 0;
}
