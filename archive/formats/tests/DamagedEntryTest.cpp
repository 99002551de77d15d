// An entry that fails its check leaves no file under its name: extraction writes each
// entry beside its target and renames it only once it passed (or, in a folder the run
// made, under a name nothing held, and removes it if it fails). Each row is a peer-made
// archive of one noise file whose data is damaged (a byte flipped, or the archive cut
// inside the data), extracted by arctool into an empty folder and over an older file.
#include "archive/formats/testing/ReaderRun.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDataSize = 20000;
constexpr char kOld[] = "the file from before\n";

struct DamagedRow {
    const char* name;
    const char* tool;
    const char* archive; // the archive's name, as the peer completes it
    const char* make;    // run in the folder holding docs/long.txt; writes the archive $A
    const char* stored;  // the entry's stored path, also where it would be extracted
    bool cut;            // cut the archive inside the data instead of flipping a byte there
};

// arctool extract of an archive, and what the folder holds after it.
class ExtractRun : public ::testing::Test {
protected:
    // arctool extract of archive into out: its status and what it printed.
    testing::CommandResult Extract(const fs::path& out) {
        const char* arctool = std::getenv("QM_ARCTOOL");
        EXPECT_NE(arctool, nullptr);
        fs::create_directories(out);
        return testing::RunCommand({"sh", "-c", "\"$0\" extract \"$1\" \"$2\" 2>&1",
                                    arctool ? arctool : "false", archive.string(), out.string()});
    }
    // Everything below out, hidden files included.
    static std::vector<std::string> Names(const fs::path& out) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (!e.is_directory()) names.push_back(fs::relative(e.path(), out).string());
        return names;
    }

    testing::TempDir dir;
    fs::path archive = dir / "d.tar";
};

class DamagedEntry : public ExtractRun, public ::testing::WithParamInterface<DamagedRow> {
protected:
    void SetUp() override { archive = dir / GetParam().archive; }
};

TEST_P(DamagedEntry, LeavesNoFileAndNamesTheEntry) {
    const DamagedRow& row = GetParam();
    QM_REQUIRE_TOOL(row.tool);
    testing::WriteFile(dir / "src/docs/long.txt", testing::Noise(kDataSize, 7));
    ASSERT_EQ(testing::Shell(dir / "src", "A=../" + std::string(row.archive) + " && (" + std::string(row.make) + ")"), 0);
    std::string bytes = testing::ReadFile(archive);
    ASSERT_GT(bytes.size(), kDataSize);
    // The archive's middle lies inside the data: the headers around it are a few dozen
    // bytes.
    if (row.cut)
        bytes.resize(bytes.size() / 2);
    else
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    testing::WriteFile(archive, bytes);

    const testing::CommandResult fresh = Extract(dir / "fresh");
    EXPECT_NE(fresh.exitCode, 0) << fresh.output;
    EXPECT_NE(fresh.output.find(row.stored), std::string::npos) << fresh.output;
    EXPECT_EQ(Names(dir / "fresh"), std::vector<std::string>{});

    testing::WriteFile(dir / "over" / row.stored, kOld);
    const testing::CommandResult over = Extract(dir / "over");
    EXPECT_NE(over.exitCode, 0) << over.output;
    EXPECT_EQ(Names(dir / "over"), std::vector<std::string>{row.stored});
    EXPECT_EQ(testing::ReadFile(dir / "over" / row.stored), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DamagedEntry,
    ::testing::Values(
        DamagedRow{"zipStored", "zip", "d.zip", "zip -q -0 \"$A\" docs/long.txt", "docs/long.txt", false},
        DamagedRow{"zipDeflated", "zip", "d.zip", "zip -q -9 \"$A\" docs/long.txt", "docs/long.txt", false},
        DamagedRow{"zipCut", "zip", "d.zip", "zip -q -0 \"$A\" docs/long.txt", "docs/long.txt", true},
        DamagedRow{"lha", "lha", "d.lzh", "lha aq \"$A\" docs/long.txt", "docs/long.txt", false},
        DamagedRow{"arj", "arj", "d.arj", "arj a -y \"$A\" docs/long.txt", "long.txt", false},
        DamagedRow{"arc", "arc", "d.arc", "arc aq \"$A\" docs/long.txt", "long.txt", false},
        DamagedRow{"gzip", "gzip", "d.gz", "gzip -c docs/long.txt > \"$A\"", "long.txt", false},
        DamagedRow{"gzipCut", "gzip", "d.gz", "gzip -c docs/long.txt > \"$A\"", "long.txt", true},
        DamagedRow{"cab", "gcab", "d.cab", "gcab -c \"$A\" docs/long.txt", "docs/long.txt", false},
        DamagedRow{"tarCut", "tar", "d.tar", "tar -cf \"$A\" docs/long.txt", "docs/long.txt", true}),
    [](const auto& info) { return std::string(info.param.name); });


// A file a run made in a folder it made is written under its own name; a later entry of
// the same name that fails leaves the earlier entry's file as it was.
TEST_F(ExtractRun, ALaterCopyThatFailsLeavesTheEarlierEntrysFile) {
    QM_REQUIRE_TOOL("tar");
    testing::WriteFile(dir / "src/docs/long.txt", kOld);
    ASSERT_EQ(testing::Shell(dir / "src", "tar -cf ../d.tar docs/long.txt"), 0);
    testing::WriteFile(dir / "src/docs/long.txt", testing::Noise(kDataSize, 7));
    ASSERT_EQ(testing::Shell(dir / "src", "tar -rf ../d.tar docs/long.txt"), 0);
    std::string bytes = testing::ReadFile(archive);
    // Cut inside the second copy's data, which fills most of the archive.
    bytes.resize(bytes.size() / 2);
    testing::WriteFile(archive, bytes);

    const testing::CommandResult run = Extract(dir / "out");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"docs/long.txt"});
    EXPECT_EQ(testing::ReadFile(dir / "out/docs/long.txt"), kOld);
}

} // namespace
} // namespace qm
