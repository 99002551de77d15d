#pragma once
// Test helper for the format writers: one writer run with its errors and the entries
// it reported collected.
#include "archive/core/CompBase.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

struct WriterRun {
    int result = 0;
    std::vector<int> errors;
    std::vector<std::string> written;
};

// Names are stored relative to root; masks are relative to root too.
inline WriterRun RunWriter(TCompBase& writer, const std::filesystem::path& archive,
                           const std::filesystem::path& root, std::vector<std::string> masks,
                           TSwitch which = swAdd) {
    WriterRun run;
    writer.OnError = [&run](TZipCommon&, const std::string&, const std::string&,
                            const std::string&, int code) { run.errors.push_back(code); };
    writer.OnRead = [&run](TZipCommon& c, std::int64_t, int) {
        run.written.push_back(c.EntryFileName);
    };
    writer.Switch = which;
    writer.StoredDirNames = sdExplorer_UserDefineDefaultDir;
    writer.DefaultDir = root.string() + "/";
    writer.RecurseDirs = true;
    if (which != swDelete)
        for (std::string& m : masks)
            m = (root / m).string();
    writer.FileSpec = std::move(masks);
    writer.SetArchiveFile(archive.string());
    run.result = writer.Compress();
    return run;
}

} // namespace qm::testing
