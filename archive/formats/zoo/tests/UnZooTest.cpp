/*
 * Runs the ZOO reader and lister over archives built by a Python script from files that SetUp
 * writes. One test compares a full archive with an independent tool and with the source files. The
 * others patch single pointers, or store a name that climbs out of the target, and check the rows,
 * verdicts, errors and files left on disk. Each test has its own fixture and so its own temporary
 * folder.
 */
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/zoo/UnZoo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::Tree;

class UnZooTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string words;
        // The 32-bit product wraps, so every run yields the same text. The first two values of x,
        // 1 and 1103527590, give "0 lzw" and "1052 lzw", each with a line end.
        for (std::uint32_t x = 1; words.size() < 40000; x = x * 1103515245u + 12345u)
            words += std::to_string(x >> 20) + (x & 0x100 ? " zoo " : " lzw\n");
        std::string noise(30000, '\0');
        std::uint32_t seed = 5;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        for (char& c : noise)
            c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        fs::create_directories(dir / "src");
        testing::WriteFile(dir / "src/words.txt", words);
        testing::WriteFile(dir / "src/noise.bin", noise);
        testing::WriteFile(dir / "src/short.txt", "zoo");
    }
    // Each entry is passed to the script as one JSON argument. QM_ZOO_MAKE must be set, since a
    // std::string cannot be built from a null pointer. A failing script marks the test as failed,
    // but the path is returned all the same.
    fs::path Generated(const std::string& name, const std::vector<std::string>& entries) {
        std::vector<std::string> argv = {"python3", std::getenv("QM_ZOO_MAKE"),
                                         (dir / name).string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        EXPECT_EQ(testing::RunCommand(argv).exitCode, 0);
        return dir / name;
    }
    // extra goes in right after the method number, so it must begin with a comma, as in
    // ,"clear_every":500. Nothing is escaped in the names.
    std::string Entry(const std::string& name, const std::string& file, int method,
                      const std::string& extra = "") {
        return "{\"name\":\"" + name + "\",\"file\":\"" + (dir / "src" / file).string() +
               "\",\"method\":" + std::to_string(method) + extra + "}";
    }

    testing::TempDir dir;
};

// Stored, LZW (with input refills and clear codes, forced and from a full table),
// -lh5- from a jlha stream, a comment, a deleted entry and a name with '/': lsar
// tests each archive before ours extracts it.
TEST_F(UnZooTest, GeneratedArchivesExtractExactly) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("jlha");
    // The command runs inside src, so ../words.lzh lands in dir, where the lh5.txt entry looks for
    // it.
    ASSERT_EQ(Shell(dir / "src", "jlha a ../words.lzh words.txt"), 0);
    const fs::path archive = Generated(
        "t.zoo", {Entry("short.txt", "short.txt", 0), Entry("words.txt", "words.txt", 1),
                  Entry("noise.bin", "noise.bin", 1, ",\"clear_every\":500"),
                  Entry("lh5.txt", "words.txt", 2, ",\"lzh\":\"" + (dir / "words.lzh").string() + "\""),
                  Entry("doc/note.txt", "short.txt", 1, ",\"comment\":\"a note\""),
                  Entry("gone.txt", "short.txt", 0, ",\"deleted\":true")});
    // Asserted first, so that a badly generated archive stops the test here and is not taken for a
    // reader error.
    const testing::CommandResult peer = testing::RunCommand({"lsar", "-t", archive.string()});
    ASSERT_EQ(peer.exitCode, 0) << peer.output;
    TZipLister lister;
    const testing::ListerRun listing = testing::RunLister(lister, archive);
    EXPECT_EQ(listing.rows, testing::LsarRows(archive));
    // Comments are indexed by entry from 0, so 4 is doc/note.txt.
    EXPECT_EQ(listing.comments[4], "a note");
    TUnZoo extractor;
    const ReaderRun run = RunReader(extractor, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_TRUE(run.errors.empty());
    const std::string words = testing::ReadFile(dir / "src/words.txt");
    // Six entries give seven rows, because the slash in doc/note.txt also makes the folder doc.
    QM_EXPECT_SAME_TREE(Tree(dir / "out"),
                        (std::map<std::string, std::string>{
                  {"short.txt", "zoo"},
                  {"words.txt", words},
                  {"noise.bin", testing::ReadFile(dir / "src/noise.bin")},
                  {"lh5.txt", words},
                  {"doc", "<dir>"},
                  {"doc/note.txt", "zoo"},
                  {"gone.txt", "zoo"}}));
}

// A damaged pointer yields no entries past it, and the run says where: list, test and
// extract each report the damage.
TEST_F(UnZooTest, DamagedPointersAreReported) {
    // The second entry starts at 96: 42 bytes of archive header, 51 of the first entry and the 3
    // bytes of "zoo". An entry's name field ends at byte 38 + 13 = 51.
    const std::size_t second = 42 + 51 + 3;
    // Offsets 24 and 28 hold FirstEntryPos and its negative, and 42 + 6 holds the first entry's
    // NextEntryPos. A pointer to 5000 finds no bytes, so the read is Cut and gives 25236. The
    // others are Bad and give 25110: 42 + 0 is not 0, 8 is below the minimum of 34, and 44 and 97
    // do not begin with the tag. A bad next pointer leaves the first entry usable, hence the count
    // of 1.
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
        std::size_t entries;
        const char* error;
    } rows[] = {
        {"FirstEntryNeg that does not check", 28, testing::Le(0, 4), 0, "25110 t.zoo"},
        {"first entry past the end", 24, testing::Le(5000, 4) + testing::Le(-5000, 4), 0, "25236 t.zoo"},
        {"first entry inside the header", 24, testing::Le(8, 4) + testing::Le(-8, 4), 0, "25110 t.zoo"},
        {"first entry at no entry", 24, testing::Le(44, 4) + testing::Le(-44, 4), 0, "25110 t.zoo"},
        {"next entry past the end", 42 + 6, testing::Le(5000, 4), 1, "25236 t.zoo"},
        {"next entry at no entry", 42 + 6, testing::Le(second + 1, 4), 1, "25110 t.zoo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for each row, since the patch is written over the archive itself.
        const fs::path archive =
            Generated("t.zoo", {Entry("a.txt", "short.txt", 0), Entry("b.txt", "short.txt", 0)});
        testing::Patched(archive, archive, row.offset, row.patch);
        TZipLister lister;
        const testing::ListerRun listed = testing::RunLister(lister, archive);
        EXPECT_EQ(listed.rows.size(), row.entries);
        EXPECT_EQ(listed.errors, std::vector<std::string>{row.error});
        TUnZoo tester;
        const ReaderRun tested = RunReader(tester, archive);
        EXPECT_EQ(tested.verdicts.size(), row.entries);
        EXPECT_EQ(tested.errors, std::vector<std::string>{row.error});
        // Files from the row before would otherwise be counted in this row's tree.
        fs::remove_all(dir / "out");
        TUnZoo extractor;
        const ReaderRun extracted = RunReader(extractor, archive, dir / "out");
        EXPECT_EQ(Tree(dir / "out").size(), row.entries);
        EXPECT_EQ(extracted.errors, std::vector<std::string>{row.error});
    }
}

TEST_F(UnZooTest, AChainThatGoesBackEnds) {
    const fs::path archive =
        Generated("t.zoo", {Entry("a.txt", "short.txt", 0), Entry("b.txt", "short.txt", 0)});
    // The second entry points back to the first.
    const std::size_t second = 42 + 51 + 3;
    // The pointer at 96 + 6 becomes 42. That is not 0, so the entry is no closing one and is still
    // processed, but 42 is not beyond 96 and the chain ends without an error.
    testing::Patched(archive, archive, second + 6, testing::Le(42, 4));
    TUnZoo tester;
    const ReaderRun run = RunReader(tester, archive);
    EXPECT_EQ(run.verdicts.size(), 2u);
    EXPECT_TRUE(run.AllPassed());
    TZipLister lister;
    EXPECT_EQ(testing::RunLister(lister, archive).rows.size(), 2u);
}

TEST_F(UnZooTest, NamesLeavingTheTargetAreRefused) {
    const fs::path archive = Generated("t.zoo", {Entry("../x", "short.txt", 0)});
    TUnZoo extractor;
    // The target lies one level down, so a file that climbed out of "in" would show up in the tree
    // of "target".
    const ReaderRun run = RunReader(extractor, archive, dir / "target/in");
    EXPECT_TRUE(Tree(dir / "target").empty());
    EXPECT_EQ(run.errors, std::vector<std::string>{"25244 x"});
}

} // namespace
} // namespace qm
