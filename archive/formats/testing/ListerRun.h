#pragma once
// Test helpers for the format walks: one listing of an archive with its rows in the
// form the peer listing script prints, that script's listing, and listings of damaged
// copies.
#include "archive/core/EngineNames.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/DamagedCopies.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

struct ListerRun {
    bool ok = false;
    // "name\tsize\tpacked" per entry reported, '/' between folders.
    std::vector<std::string> rows;
    std::vector<std::string> errors;
    std::vector<std::string> comments;
    int count = 0;
    double unpacked = 0;
};

// Each error the component reports, as "code file-name".
inline void CollectErrorCodes(TZipCommon& component, std::vector<std::string>& errors) {
    component.OnError = [&errors](TZipCommon&, const std::string& file, const std::string&,
                                  const std::string&, int code) {
        errors.push_back(std::to_string(code) + " " +
                         std::filesystem::path(BackslashToSlash(file)).filename().string());
    };
}

// The lines of a program's output.
inline std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> rows;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1)
        rows.push_back(output.substr(start, end - start));
    return rows;
}

inline ListerRun RunLister(TZipLister& lister, const std::filesystem::path& archive) {
    RegisterArchiveFormats();
    ListerRun run;
    lister.OnRead = [&run](TZipCommon& c, std::int64_t, int) {
        run.rows.push_back(BackslashToSlash(c.Entry.FileName) + "\t" +
                           std::to_string(c.Entry.UnpackedSize) + "\t" +
                           std::to_string(c.Entry.PackedSize));
        run.comments.push_back(c.Entry.Comment);
    };
    CollectErrorCodes(lister, run.errors);
    lister.OnTotals = [&run](TZipCommon&, double unpacked, double, int, int count) {
        run.count = count;
        run.unpacked = unpacked;
    };
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive.string());
    run.ok = lister.Activate();
    return run;
}

// Lists every cut and flipped copy of archive (DamagedCopies.h) with a fresh lister.
inline void ListDamagedCopies(const std::filesystem::path& archive,
                              const std::filesystem::path& work) {
    RunDamagedCopies(archive, work, [](const std::filesystem::path& file) {
        TZipLister lister;
        return RunLister(lister, file).rows.size();
    });
}

// What lsar lists, through the listing script (QM_LSAR_LISTING).
inline std::vector<std::string> LsarRows(const std::filesystem::path& archive) {
    const CommandResult result =
        RunCommand({"python3", std::getenv("QM_LSAR_LISTING"), archive.string()});
    return OutputLines(result.output);
}

} // namespace qm::testing
