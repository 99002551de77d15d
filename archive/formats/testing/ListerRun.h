#pragma once
// Test helpers for the format walks: one listing of an archive with its rows in the
// form the peer listing script prints, and that script's listing.
#include "archive/core/EngineNames.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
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

inline ListerRun RunLister(TZipLister& lister, const std::filesystem::path& archive) {
    RegisterArchiveFormats();
    ListerRun run;
    lister.OnRead = [&run](TZipCommon& c, std::int64_t, int) {
        run.rows.push_back(BackslashToSlash(c.EntryFileName) + "\t" +
                           std::to_string(c.EntryUnpackedSize) + "\t" +
                           std::to_string(c.EntryPackedSize));
        run.comments.push_back(c.EntryComment);
    };
    lister.OnError = [&run](TZipCommon&, const std::string& file, const std::string&,
                            const std::string&, int code) {
        run.errors.push_back(std::to_string(code) + " " +
                             std::filesystem::path(BackslashToSlash(file)).filename().string());
    };
    lister.OnTotals = [&run](TZipCommon&, double unpacked, double, int, int count) {
        run.count = count;
        run.unpacked = unpacked;
    };
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive.string());
    run.ok = lister.Activate();
    return run;
}

// Lists every copy of archive cut at each offset and with one bit flipped at each
// offset (a different bit by offset) with a fresh lister: each listing must end, and
// a cut copy never lists more entries than the whole has.
inline void ListDamagedCopies(const std::filesystem::path& archive,
                              const std::filesystem::path& work) {
    const std::string bytes = ReadFile(archive);
    TZipLister whole;
    const std::size_t entries = RunLister(whole, archive).rows.size();
    const std::filesystem::path damaged = work / ("damaged" + archive.extension().string());
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        WriteFile(damaged, bytes.substr(0, offset));
        TZipLister cut;
        EXPECT_LE(RunLister(cut, damaged).rows.size(), entries) << "cut at " << offset;
        std::string flipped = bytes;
        flipped[offset] = static_cast<char>(flipped[offset] ^ (1 << (offset % 8)));
        WriteFile(damaged, flipped);
        TZipLister flip;
        RunLister(flip, damaged);
    }
}

// What lsar lists, through the listing script (QM_LSAR_LISTING).
inline std::vector<std::string> LsarRows(const std::filesystem::path& archive) {
    const CommandResult result =
        RunCommand({"python3", std::getenv("QM_LSAR_LISTING"), archive.string()});
    std::vector<std::string> rows;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1)
        rows.push_back(result.output.substr(start, end - start));
    return rows;
}

} // namespace qm::testing
