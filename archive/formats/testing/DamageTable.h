#pragma once
// The damage table of a format: copies of a peer-made archive with one fault each (a
// bit flipped in each entry's header, cuts at each entry boundary and inside each
// header, one size field changed), each read by arctool (list, then test) and by the
// peer. A row may end with status 0 only when it read at least the entries the peer
// read, and every entry of the archive when the peer found a fault (a test that
// passed no entry read none); a row that fails says why.
#include "archive/core/EngineNames.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::testing {

struct DamageVerdict {
    int status = 0;
    std::size_t entries = 0;
    std::string message; // the first error line
};

struct DamageRow {
    std::string what;
    std::string bytes;
};

// Where an entry's header lies: its start, and the faults made in it.
struct DamageSpots {
    std::size_t flipAt = 0;  // a byte of the header to flip a bit of
    std::size_t cutAt = 0;   // a cut inside the header
    std::size_t sizeAt = 0;  // the byte of a size field to change
    // Makes the header valid again after the size was changed (a checksum), if the
    // format checks its headers; may be empty.
    std::function<void(std::string& bytes, std::size_t header)> reseal;
};

// The offsets at which our lister reports the archive's entries.
inline std::vector<std::size_t> EntryOffsets(const std::filesystem::path& archive) {
    RegisterArchiveFormats();
    TZipLister lister;
    std::vector<std::size_t> offsets;
    lister.FileSpec = {"*"};
    lister.OnRead = [&offsets](TZipCommon&, std::int64_t offset, int) {
        offsets.push_back(static_cast<std::size_t>(offset));
    };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return offsets;
}

inline std::vector<DamageRow> DamageRows(const std::string& bytes,
                                         const std::vector<std::size_t>& headers,
                                         const DamageSpots& spots) {
    std::vector<DamageRow> rows;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::size_t at = headers[i];
        const std::string entry = "entry " + std::to_string(i + 1) + " at " + std::to_string(at);
        std::string flipped = bytes;
        flipped[at + spots.flipAt] = static_cast<char>(flipped[at + spots.flipAt] ^ 0x04);
        rows.push_back({"bit flipped in the header of " + entry, flipped});
        rows.push_back({"cut before " + entry, bytes.substr(0, at)});
        rows.push_back({"cut inside the header of " + entry, bytes.substr(0, at + spots.cutAt)});
    }
    // The size of the middle entry grows.
    const std::size_t at = headers[headers.size() / 2];
    std::string sized = bytes;
    sized[at + spots.sizeAt] = static_cast<char>(sized[at + spots.sizeAt] + 1);
    if (spots.reseal) spots.reseal(sized, at);
    rows.push_back({"size field changed in the entry at " + std::to_string(at), sized});
    return rows;
}

// arctool's list and test of archive: the worse status, the entries listed, the
// first error line.
inline DamageVerdict ArctoolVerdict(const std::filesystem::path& archive) {
    const char* arctool = std::getenv("QM_ARCTOOL");
    DamageVerdict verdict;
    if (!arctool) {
        ADD_FAILURE() << "QM_ARCTOOL is not set";
        verdict.status = -1;
        verdict.message = "QM_ARCTOOL not set";
        return verdict;
    }
    std::size_t passed = 0;
    for (const char* command : {"list", "test"}) {
        // Errors go to standard error: the shell joins them to the output.
        const CommandResult result = RunCommand(
            {"sh", "-c", std::string("\"$0\" ") + command + " \"$1\" 2>&1", arctool, archive.string()});
        if (result.exitCode != 0 && verdict.status == 0) verdict.status = result.exitCode;
        std::size_t start = 0;
        for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = result.output.substr(start, end - start);
            const bool row = line.find('\t') != std::string::npos;
            if (std::string(command) == "list" && row && line.rfind("total\t", 0) != 0)
                ++verdict.entries;
            if (std::string(command) == "test" && line.size() > 3 &&
                line.compare(line.size() - 3, 3, "\tOK") == 0)
                ++passed;
            if (!row && !line.empty() && verdict.message.empty()) verdict.message = line;
        }
    }
    // A test that passed no entry read none, whatever the listing showed.
    if (passed == 0) verdict.entries = 0;
    return verdict;
}

// Runs the rows: each copy is written into work and read by arctool and by peer.
inline void CheckDamageTable(const std::vector<DamageRow>& rows, std::size_t wholeEntries,
                             const std::filesystem::path& work, const std::string& extension,
                             const std::function<DamageVerdict(const std::filesystem::path&)>& peer) {
    const std::filesystem::path copy = work / ("damaged" + extension);
    for (const DamageRow& row : rows) {
        WriteFile(copy, row.bytes);
        const DamageVerdict ours = ArctoolVerdict(copy);
        const DamageVerdict theirs = peer(copy);
        std::printf("%-60s | ours: status %d, %zu of %zu entries, %s | peer: status %d, %zu entries\n",
                    row.what.c_str(), ours.status, ours.entries, wholeEntries,
                    ours.message.empty() ? "-" : ours.message.c_str(), theirs.status,
                    theirs.entries);
        SCOPED_TRACE(row.what);
        if (ours.status == 0) {
            EXPECT_GE(ours.entries, theirs.entries);
            if (theirs.status != 0) {
                EXPECT_EQ(ours.entries, wholeEntries);
            }
        } else {
            EXPECT_FALSE(ours.message.empty());
        }
    }
}

// A peer's verdict: the shell script run with the archive as $0, its status, and the
// lines of its output (standard error included) that counts takes for an entry read.
inline DamageVerdict PeerVerdict(const std::string& script, const std::filesystem::path& archive,
                                 const std::function<bool(const std::string&)>& counts) {
    const CommandResult result = RunCommand({"sh", "-c", script + " 2>&1", archive.string()});
    DamageVerdict verdict;
    verdict.status = result.exitCode;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        if (counts(result.output.substr(start, end - start))) ++verdict.entries;
    return verdict;
}

// Files f1 to fN of noise in folder, file i of i * step bytes.
inline void WriteNoiseFiles(const std::filesystem::path& folder, int count, std::size_t step) {
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= count; ++i)
        WriteFile(folder / ("f" + std::to_string(i)),
                  Noise(static_cast<std::size_t>(i) * step, static_cast<std::uint32_t>(i)));
}

// A peer's archive of five noise files, made by command followed by "../name f1 ... f5"
// in their folder below work: its bytes and where our lister finds its entries.
struct NoiseArchive {
    std::string bytes;
    std::vector<std::size_t> entries;
};

inline NoiseArchive MakeNoiseArchive(const std::filesystem::path& work, const std::string& command,
                                     const std::string& name) {
    WriteNoiseFiles(work / "noise", 5, 700);
    EXPECT_EQ(Shell(work / "noise", command + " ../" + name + " f1 f2 f3 f4 f5"), 0);
    return {ReadFile(work / name), EntryOffsets(work / name)};
}

// The damage table of a peer-made archive of entries entries, whose headers our lister
// finds.
inline void CheckArchiveDamage(const std::filesystem::path& archive, std::size_t entries,
                               const DamageSpots& spots, const std::filesystem::path& work,
                               const std::function<DamageVerdict(const std::filesystem::path&)>& peer) {
    const std::vector<std::size_t> headers = EntryOffsets(archive);
    ASSERT_EQ(headers.size(), entries);
    CheckDamageTable(DamageRows(ReadFile(archive), headers, spots), entries, work,
                     archive.extension().string(), peer);
}

} // namespace qm::testing
