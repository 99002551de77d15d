/*
 * Compares TUnArc, and the lister's ARC and PAK walk, with the sources and with other tools. SetUp
 * writes five source files of different character; the archives come from the arc tool or, for
 * methods and folders it does not write, from a Python writer run by Generated. RunReader without
 * a target folder tests an archive, with one it extracts, and the resulting tree is compared with
 * Sources(). Error texts are a message number followed by the entry's name.
 */
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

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

// The order matters for the listing: names are passed to arc in this order, and the number of
// verdicts and listed rows is checked against this size.
const std::vector<std::string> kFiles = {"runs.txt", "words.txt", "noise.bin", "zeros.bin",
                                         "skew.bin"};

class UnArcTest : public ::testing::Test {
protected:
    // All content comes from fixed seeds and unsigned arithmetic that wraps, so every run packs
    // the same bytes.
    void SetUp() override {
        std::string runs;
        // Runs of 1 to 9 equal letters, each followed by 0x90, the byte ARC's run-length packing
        // uses as its marker, so that a literal marker must be escaped. Turn 10 adds "AA", 0x90
        // and "x". The 300 turns give 1491 letters and 600 other bytes, 2091 in all.
        for (int i = 0; i < 300; ++i)
            runs += std::string(std::size_t(i % 9 + 1), char('A' + i % 5)) + "\x90" + "x";
        std::string words, noise(40000, '\0'), skew;
        // Seven-letter slices of a 27-letter phrase. The start is at most 19, so a slice is never
        // short; the loop stops at the first multiple of 7 from 40000 on, which is 40005.
        for (std::uint32_t x = 1; words.size() < 40000; x = x * 1103515245u + 12345u)
            words += std::string("crunch squash squeeze pack ").substr((x >> 16) % 20, 7);
        std::uint32_t seed = 9;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        for (char& c : noise)
            c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        // The count of trailing zero bits gives a lopsided spread: 0 about half the time, 7 about
        // a quarter, and so on, which suits Huffman coding. The added bit 20 keeps the argument of
        // __builtin_ctz from being 0, where it is undefined, and caps the count at 20. The first
        // x, 3, shifts to 0, so the first byte is 20 * 7 = 140.
        for (std::uint32_t x = 3; skew.size() < 20000; x = x * 1664525u + 1013904223u)
            skew.push_back(static_cast<char>(__builtin_ctz((x >> 8) | 0x100000) * 7));
        fs::create_directories(dir / "src");
        testing::WriteFile(dir / "src/runs.txt", runs);
        testing::WriteFile(dir / "src/words.txt", words);
        testing::WriteFile(dir / "src/noise.bin", noise);
        testing::WriteFile(dir / "src/zeros.bin", std::string(3000, '\0'));
        testing::WriteFile(dir / "src/skew.bin", skew);
    }
    // An archive made by the test-only writer; entries are JSON objects.
    fs::path Generated(const std::string& name, const std::vector<std::string>& entries) {
        std::vector<std::string> argv = {"python3", std::getenv("QM_ARC_MAKE"),
                                         (dir / name).string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(testing::RunCommand(argv).exitCode, 0);
        return dir / name;
    }
    // Nothing is escaped here, so neither the name nor the path may hold a quote or a backslash; a
    // name with backslashes has to be written out as JSON by the test itself.
    std::string Entry(const std::string& file, int method) {
        return "{\"name\":\"" + file + "\",\"file\":\"" + (dir / "src" / file).string() +
               "\",\"method\":" + std::to_string(method) + "}";
    }
    // Read from disk at each call, so files a test adds to src are included. Archives and
    // extracted trees must stay outside src, or they would count as sources.
    std::map<std::string, std::string> Sources() { return Tree(dir / "src"); }

    testing::TempDir dir;
};

TEST_F(UnArcTest, PeerArchivesExtractAsNomarchDoes) {
    QM_REQUIRE_TOOL("arc");
    QM_REQUIRE_TOOL("nomarch");
    std::string files;
    for (const std::string& f : kFiles)
        files += " " + f;
    // a: crunched (8), packed and stored; aq: squashed (9) and squeezed (4); as: stored.
    for (const std::string command : {"a", "aq", "as"}) {
        SCOPED_TRACE(command);
        const fs::path archive = dir / (command + ".arc");
        ASSERT_EQ(Shell(dir / "src", "arc " + command + " " + archive.string() + files), 0);
        TUnArc tester;
        const ReaderRun test = RunReader(tester, archive);
        EXPECT_TRUE(test.AllPassed());
        // A missing entry would not show up as a failed one, so the count is checked too.
        EXPECT_EQ(test.verdicts.size(), kFiles.size());
        TUnArc extractor;
        const ReaderRun run = RunReader(extractor, archive, dir / ("ours-" + command));
        EXPECT_TRUE(run.errors.empty());
        const fs::path peer = dir / ("nomarch-" + command);
        fs::create_directories(peer);
        ASSERT_EQ(Shell(peer, "nomarch " + archive.string()), 0);
        QM_EXPECT_SAME_TREE(Tree(dir / ("ours-" + command)), Tree(peer));
        QM_EXPECT_SAME_TREE(Tree(dir / ("ours-" + command)), Sources());
    }
}

// arc's squeezed data decodes to one byte more than the file it holds: lsar fails
// such entries, nomarch and ours stop at the header's size.
TEST_F(UnArcTest, SqueezedEntriesThatLsarFails) {
    QM_REQUIRE_TOOL("arc");
    QM_REQUIRE_TOOL("lsar");
    ASSERT_EQ(Shell(dir / "src", "arc aq ../z.arc zeros.bin"), 0);
    // Makes sure arc did choose squeezing for this file; with another method the checks below
    // would prove nothing about the extra byte.
    ASSERT_NE(testing::RunCommand({"arc", "v", (dir / "z.arc").string()}).output.find("Squeezed"),
              std::string::npos);
    EXPECT_NE(testing::RunCommand({"lsar", "-t", (dir / "z.arc").string()}).exitCode, 0);
    TUnArc tester;
    EXPECT_TRUE(RunReader(tester, dir / "z.arc").AllPassed());
}

// The methods the installed arc does not write, from the test-only writer; each
// fixture passes a peer's test before ours reads it (nomarch does not take method 7).
TEST_F(UnArcTest, GeneratedMethodsExtractExactly) {
    QM_REQUIRE_TOOL("nomarch");
    QM_REQUIRE_TOOL("lsar");
    for (int method = 1; method <= 7; ++method) {
        SCOPED_TRACE(method);
        std::vector<std::string> entries;
        for (const std::string& f : kFiles)
            entries.push_back(Entry(f, method));
        const fs::path archive = Generated("m" + std::to_string(method) + ".arc", entries);
        ASSERT_EQ(Shell(dir.path(), (method == 7 ? "lsar -t " : "nomarch -t ") + archive.string()), 0);
        TUnArc extractor;
        const ReaderRun run = RunReader(extractor, archive, dir / std::to_string(method));
        EXPECT_TRUE(run.AllPassed());
        EXPECT_TRUE(run.errors.empty());
        QM_EXPECT_SAME_TREE(Tree(dir / std::to_string(method)), Sources());
    }
}

// lsar goes on after the end of a folder; the listing and the reader stop there.
TEST_F(UnArcTest, FolderEntriesCarryTheirFolder) {
    QM_REQUIRE_TOOL("lsar");
    const fs::path archive =
        Generated("f.arc", {Entry("runs.txt", 2), "{\"folder\":\"DOCS\"}", Entry("words.txt", 6),
                            "{\"end_folder\":true}", Entry("zeros.bin", 2)});
    const testing::CommandResult peer = testing::RunCommand({"lsar", archive.string()});
    EXPECT_NE(peer.output.find("DOCS/words.txt"), std::string::npos);
    // Proves that the archive does hold zeros.bin after the end of the folder, so its absence from
    // our tree below comes from where ArcCollect stops.
    EXPECT_NE(peer.output.find("zeros.bin"), std::string::npos);
    TUnArc extractor;
    const ReaderRun run = RunReader(extractor, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(Tree(dir / "out"),
              (std::map<std::string, std::string>{{"DOCS", "<dir>"},
                                                  {"DOCS/words.txt", Sources()["words.txt"]},
                                                  {"runs.txt", Sources()["runs.txt"]}}));
    // A listed name selects its entry.
    TUnArc selecting;
    // The selection is written with a DOS backslash and includes the folder, as ArcCollect matches
    // the name with its folders and not the bare one.
    const ReaderRun selected = RunReader(selecting, archive, dir / "one", {"DOCS\\words.txt"});
    EXPECT_EQ(selected.verdicts.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "one/DOCS/words.txt"));
}

TEST_F(UnArcTest, NamesLeavingTheTargetAreRefused) {
    testing::WriteFile(dir / "src/A.BAT", "echo");
    // Four backslashes in the source make two in the JSON and one in the stored name, ..\..\A.BAT.
    // In the second row the entry's own name is harmless and the folder header before it supplies
    // the "..".
    const struct {
        const char* what;
        std::vector<std::string> entries;
    } rows[] = {
        {"name", {"{\"name\":\"..\\\\..\\\\A.BAT\",\"file\":\"" + (dir / "src/A.BAT").string() +
                  "\",\"method\":2}"}},
        {"folder", {"{\"folder\":\"..\"}", Entry("A.BAT", 2)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path archive = Generated("t.arc", row.entries);
        // Removed for each row, so that leftovers of the row before cannot be taken for its
        // output.
        fs::remove_all(dir / "target");
        TUnArc extractor;
        const ReaderRun run = RunReader(extractor, archive, dir / "target/in");
        // The target is the folder "in" below the one examined, so a file that climbed one level
        // would be seen here, and even creating "in" would fail the check.
        EXPECT_TRUE(Tree(dir / "target").empty());
        EXPECT_EQ(run.errors, std::vector<std::string>{"25244 A.BAT"});
    }
}

TEST_F(UnArcTest, MethodsAboveNineAreReportedAndFail) {
    const fs::path archive = Generated("pak.arc", {Entry("runs.txt", 2), Entry("zeros.bin", 2)});
    // The second entry's method becomes a PAK method.
    const std::size_t second = 29 + Sources()["runs.txt"].size();
    // runs.txt has 2091 bytes, so the second header starts at 29 + 2091 = 2120 and its method is
    // the byte after the marker, at 2121.
    testing::Patched(archive, archive, second + 1, "\x0A");
    TUnArc extractor;
    const ReaderRun run = RunReader(extractor, archive, dir / "out");
    EXPECT_EQ(run.errors, std::vector<std::string>{"25326 zeros.bin"});
    // Only runs.txt is there: ArcExtractEntry refuses the method before it opens an output.
    EXPECT_EQ(Tree(dir / "out").size(), 1u);
    // Each entry has its verdict, in a test too.
    const std::vector<bool> passes{true, false};
    EXPECT_EQ(run.Passes(), passes);
    TUnArc tester;
    EXPECT_EQ(RunReader(tester, archive).Passes(), passes);
}

TEST_F(UnArcTest, ListingsShowWhatLsarShows) {
    QM_REQUIRE_TOOL("arc");
    QM_REQUIRE_TOOL("lsar");
    std::string files;
    for (const std::string& f : kFiles)
        files += " " + f;
    ASSERT_EQ(Shell(dir / "src", "arc aq ../l.arc" + files), 0);
    TZipLister lister;
    const testing::ListerRun run = testing::RunLister(lister, dir / "l.arc");
    EXPECT_TRUE(run.ok);
    // Sizes are compared row by row with lsar's, packed sizes included, so the order of entries
    // counts as well.
    EXPECT_EQ(run.rows, testing::LsarRows(dir / "l.arc"));
    EXPECT_EQ(run.count, int(kFiles.size()));
}

// A folder lists as DOCS/ (with ShowEmptyDirs, not counted) and names its entries;
// the end of the folder ends the listing. A PAK archive lists the same headers with
// no folder prefix and goes on past the end of a folder.
TEST_F(UnArcTest, ListingsOfFoldersAndPak) {
    const fs::path archive =
        Generated("f.arc", {Entry("zeros.bin", 2), "{\"folder\":\"DOCS\"}", Entry("runs.txt", 3),
                            "{\"end_folder\":true}", Entry("skew.bin", 2)});
    const std::string zeros = "zeros.bin\t3000\t3000";
    // Rows hold name, unpacked size and packed size. This ends after the unpacked size, so that
    // the checks by prefix leave open how far method 3 shrinks the file.
    const std::string runs = "\t" + std::to_string(Sources()["runs.txt"].size()) + "\t";
    TZipLister lister;
    lister.ShowEmptyDirs = true;
    const testing::ListerRun run = testing::RunLister(lister, archive);
    // skew.bin, after the end of the folder, has no row.
    ASSERT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(run.rows[0], zeros);
    EXPECT_EQ(run.rows[1], "DOCS/\t0\t0");
    EXPECT_EQ(run.rows[2].rfind("DOCS/runs.txt" + runs, 0), 0u);
    EXPECT_EQ(run.count, 2);

    // Method 10 in the first header makes it a PAK archive.
    const fs::path plain = Generated(
        "p.arc", {Entry("zeros.bin", 2), "{\"folder\":\"DOCS\"}", Entry("runs.txt", 3),
                  Entry("skew.bin", 2)});
    // Offset 1 is the method byte of the first header, right after the marker.
    testing::Patched(plain, dir / "f.pak", 1, "\x0A");
    TZipLister pak;
    pak.ShowEmptyDirs = true;
    const testing::ListerRun pakRun = testing::RunLister(pak, dir / "f.pak");
    ASSERT_EQ(pakRun.rows.size(), 4u);
    // The PAK walk takes stored names as they are, so the folder has no slash and runs.txt below
    // has no prefix. The folder again has a row but is left out of the count of 3.
    EXPECT_EQ(pakRun.rows[1], "DOCS\t0\t0");
    EXPECT_EQ(pakRun.rows[2].rfind("runs.txt" + runs, 0), 0u);
    EXPECT_EQ(pakRun.count, 3);
}

} // namespace
} // namespace qm
