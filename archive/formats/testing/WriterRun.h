#pragma once
// One run of a writer (the writer base's or the gzip writer's Compress) with its
// reports collected: error codes, the names OnRead reports and OnEnd's verdicts.
#include "archive/core/CompBase.h"
#include "archive/formats/ArchiveFormatList.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qm::testing {

struct WriterReport {
    int result = 0;
    std::vector<int> errors;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, bool>> ends;
};

// Names are stored relative to root, and masks are relative to it (not for swDelete).
template <class Writer>
WriterReport RunWriterIn(Writer& writer, const std::filesystem::path& archive,
                         const std::filesystem::path& root, std::vector<std::string> masks,
                         TSwitch which = swAdd) {
    // The tar writer takes its gzip filter from the format table.
    RegisterArchiveFormats();
    WriterReport run;
    writer.OnError = [&run](TZipCommon&, const std::string&, const std::string&, const std::string&,
                            int code) { run.errors.push_back(code); };
    // A handler the caller set still hears each entry.
    writer.OnRead = [&run, heard = writer.OnRead](TZipCommon& c, std::int64_t at, int index) {
        run.written.push_back(c.Entry.FileName);
        if (heard) heard(c, at, index);
    };
    writer.OnEnd = [&run](TZipCommon&, const std::string& name, bool pass) {
        run.ends.emplace_back(std::filesystem::path(name).filename().string(), pass);
    };
    writer.Switch = which;
    if (which != swDelete) {
        writer.StoredDirNames = sdExplorer_UserDefineDefaultDir;
        if (writer.DefaultDir.empty()) writer.DefaultDir = root.string() + "/";
        for (std::string& m : masks)
            m = (root / m).string();
    }
    writer.FileSpec = std::move(masks);
    writer.SetArchiveFile(archive.string());
    run.result = writer.Compress();
    return run;
}

using WriterRun = WriterReport;

// A run of the writer base's writers, folders recursed, names relative to root.
inline WriterRun RunWriter(TCompBase& writer, const std::filesystem::path& archive,
                           const std::filesystem::path& root, std::vector<std::string> masks,
                           TSwitch which = swAdd) {
    writer.RecurseDirs = true;
    writer.DefaultDir = root.string() + "/";
    return RunWriterIn(writer, archive, root, std::move(masks), which);
}

} // namespace qm::testing
