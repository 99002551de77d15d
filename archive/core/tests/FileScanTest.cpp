/*
 * Tests how files are chosen, first by pure name matching and then by scanning real folders. The
 * matching tests run tables of names against masks, folder rules and literal names. The scanner
 * tests build a small tree in a temporary folder, set a root or file lines plus filters, call
 * Activate, and then read List and the counters. Several of them activate the same scanner again
 * after changing one setting, which relies on each Activate starting from empty results.
 */
#include "archive/core/FileScan.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/WildcardMask.h"
#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// A mask has to cover the whole name. The mask "*." stands for names without a dot, so README
// matches and readme.txt does not. The rows with forty stars check that a run of stars acts like a
// single one.
TEST(InternalMask, MatchesWholeNamesWithoutRegardToCase) {
    const std::string forty(40, '*');
    struct Row {
        const char* name;
        std::string mask;
        bool matches;
    } rows[] = {
        {"README", "*.", true},
        {"readme.txt", "*.", false},
        {"abc", "A?C", true},
        {"abbc", "A?C", false},
        {"x", "*?x", true}, // the '?' after a star adds nothing
        {"ax", "*?x", true},
        {"x", "*??x", false}, // only the first '?' after a star is dropped
        {"ax", "*??x", true},
        {"Report.DOC", "report.doc", true},
        {"notes.txt", "*.TXT", true},
        {"a.txt.bak", "*.txt", false},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*x", false},
        {"anything.at.all", forty, true},
        {"abc", forty + "b" + forty, true},
        {"ac", forty + "b" + forty, false},
        {"", "*", true},
        {"", "?", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TInternalMask(r.mask).Matches(r.name), r.matches) << r.name << " vs " << r.mask;

    TMaskList list;
    list.Add("*.c");
    list.Add("*.h");
    EXPECT_TRUE(list.Matches("x.H"));
    // "*.c" does match the start of x.cpp, but the rest of the name is left over, so it does not
    // count.
    EXPECT_FALSE(list.Matches("x.cpp"));
}

TEST(EntrySelection, FolderRulesExactNamesAndExcludes) {
    struct Row {
        const char* entry;
        std::vector<std::string> spec;
        std::vector<std::string> exclude;
        // With recurse the folder of the spec only has to lead the entry's path: docs\*.txt takes
        // docs\sub\a.txt but not other\a.txt, and a spec without a folder takes files at any
        // depth. Without recurse both folders must be the same.
        bool recurse;
        bool selected;
    } rows[] = {
        {"docs\\a.txt", {"*.txt"}, {}, true, true},   // file part only
        {"docs\\a.txt", {"*.txt"}, {}, false, false}, // folders must be equal
        {"a.txt", {"*.txt"}, {}, false, true},
        {"docs\\sub\\a.txt", {"docs\\*.txt"}, {}, true, true},
        {"other\\a.txt", {"docs\\*.txt"}, {}, true, false},
        {"docs\\sub\\a.txt", {"docs\\*.txt"}, {}, false, false},
        {"README", {"*.*"}, {}, true, true}, // a dot appended
        {"a.txt", {"*.txt"}, {"a*"}, true, false},
        {"A.TXT", {"a.txt"}, {"*"}, true, true}, // equality ignores excludes
        {"", {"*"}, {}, true, false},
        {"a.txt", {""}, {}, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesFileSpec(r.entry, r.spec, r.exclude, r.recurse), r.selected)
            << r.entry << " vs " << r.spec[0];

    EXPECT_TRUE(MatchesSpecList("README", {"*.*"}, {}));
    EXPECT_FALSE(MatchesSpecList("a.txt", {"*.txt"}, {"A.*"}));
    // An empty list of specs selects nothing; it does not stand for "all files".
    EXPECT_FALSE(MatchesSpecList("a.txt", {}, {}));
}

// The only freedom here is the slash: sub\b.txt and sub/b.txt are the same name. Case, a trailing
// space and the folder part all count, and "*" selects just an entry that is really called "*".
TEST(EntrySelection, LiteralNamesAreCaseSensitiveAndTakeNoWildcards) {
    const std::vector<std::string> names = {"Readme.txt", "a?.txt", "sub/b.txt", "*"};
    struct Row {
        const char* entry;
        bool selected;
    } rows[] = {
        {"Readme.txt", true}, {"README.TXT", false}, {"readme.txt", false},  {"a?.txt", true},
        {"a1.txt", false},    {"sub\\b.txt", true},  {"sub/b.txt", true},    {"b.txt", false},
        {"*", true},          {"x", false},          {"Readme.txt ", false}, {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesLiteralName(r.entry, names), r.selected) << r.entry;
    EXPECT_FALSE(MatchesLiteralName("a", {}));
}

class ScannerTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing slash matters: Found cuts root.size() characters off each path, and without
        // it the names would begin with a slash.
        root = dir.path().string() + "/";
        // The three files at the root have different sizes, 10, 2 and 5, so that sorting by size
        // has one right answer.
        testing::WriteFile(dir / "a.txt", std::string(10, 'a'));
        testing::WriteFile(dir / "b.doc", std::string(2, 'b'));
        testing::WriteFile(dir / "c.txt", std::string(5, 'c'));
        testing::WriteFile(dir / ".dotfile", "x");
        testing::WriteFile(dir / ".hidden/inner.txt", "x");
        testing::WriteFile(dir / "sub/d.txt", "dd");
        testing::WriteFile(dir / "sub/deeper/e.doc", "eee");
        // The link leads back to the top of the tree, so a scanner that followed it would find the
        // same files again under sub/loop.
        fs::create_directory_symlink(dir.path(), dir / "sub/loop");
    }
    // Returns paths relative to root. A set hides order and duplicates, so a test that cares about
    // files found twice must look at FilesCount.
    std::set<std::string> Found(TarcFileScan& scan) {
        std::set<std::string> names;
        for (size_t i = 0; i < scan.List.Count(); ++i)
            names.insert(scan.List[i].FilePath.substr(root.size()) + scan.List[i].FileName);
        return names;
    }
    testing::TempDir dir;
    std::string root;
};

TEST_F(ScannerTree, SkipsDotNamesAndDoesNotFollowFolderLinks) {
    TarcFileScan scan;
    std::vector<std::string> folders;
    scan.OnRecurseDir = [&](TarcFileScan&, const std::string& d) { folders.push_back(d); };
    scan.SetRootDir(root);
    scan.Activate();
    EXPECT_EQ(Found(scan),
              (std::set<std::string>{"a.txt", "b.doc", "c.txt", "sub/d.txt", "sub/deeper/e.doc"}));
    EXPECT_EQ(scan.FilesCount, 5);
    EXPECT_EQ(scan.FilesSize, 10 + 2 + 5 + 2 + 3);
    EXPECT_EQ(folders.size(), 3u); // root, sub, sub/deeper; never the loop

    scan.RecurseDirs = false;
    scan.Activate();
    EXPECT_EQ(scan.FilesCount, 3);
}

TEST_F(ScannerTree, GroupsLinesByFolderAndWidensMasks) {
    TarcFileScan scan;
    std::vector<std::string> roots;
    scan.OnRootDirChange = [&](TarcFileScan&, const std::string& d) { roots.push_back(d); };
    // The first and third lines share a folder and form one group, the blank line is dropped, and
    // the last line forms a second group. OnRootDirChange therefore fires twice, not once per
    // line.
    scan.SetFileSpec({root + "*.txt", "  ", root + "*.*", root + "sub/*.doc"});
    scan.Activate();
    EXPECT_EQ(roots, (std::vector<std::string>{root, root + "sub/"}));
    // *.* replaced *.txt for the root group; sub/deeper/e.doc is found by both groups.
    EXPECT_EQ(scan.FilesCount, 5 + 1);
    // Activate uses up the lines, so a caller who wants the same scan again has to set them again.
    EXPECT_TRUE(scan.FileSpec().empty());
}

TEST_F(ScannerTree, AttributeFilters) {
    ::chmod((dir / "a.txt").c_str(), 0444);
    TarcFileScan scan;
    scan.SetRootDir(root);
    scan.RecurseDirs = false;
    // AttributesEx lists what to leave out: a.txt was just made read-only and disappears from the
    // result.
    scan.AttributesEx = AttrSet(fsReadOnly);
    scan.Activate();
    EXPECT_EQ(Found(scan), (std::set<std::string>{"b.doc", "c.txt"}));

    scan.AttributesEx = 0;
    // Attributes asks for what to list, here folders alone. The folder's path has no closing
    // slash, and it is not counted as a file.
    scan.Attributes = AttrSet(fsDirectory);
    scan.Activate();
    ASSERT_EQ(scan.List.Count(), 1u); // the folder sub, as a folder entry
    EXPECT_EQ(scan.List[0].FilePath, root + "sub");
    EXPECT_EQ(scan.FilesCount, 0);
}

TEST_F(ScannerTree, SortOrdersAndCancel) {
    TarcFileScan scan;
    scan.SetRootDir(root);
    scan.RecurseDirs = false;
    scan.Activate();
    int finished = 0;
    // Attached only after the scan, so the single call counted below comes from SetSorted, which
    // reorders a list that is already filled.
    scan.OnFinished = [&](TarcFileScan&, int, double) { ++finished; };
    scan.SetSorted(soBySize);
    ASSERT_EQ(scan.List.Count(), 3u);
    EXPECT_EQ(scan.List[0].Size(), 2);
    EXPECT_EQ(scan.List[1].Size(), 5);
    EXPECT_EQ(scan.List[2].Size(), 10);
    EXPECT_EQ(finished, 1);
    scan.SetSorted(soByName);
    EXPECT_EQ(scan.List[0].FileName, "a.txt");

    // Cancelling from inside the handler stops the scan after the current file, which is still
    // counted.
    scan.OnScanFile = [](TarcFileScan& s, const std::string&, int, double) { s.Cancel(); };
    scan.Activate();
    EXPECT_EQ(scan.FilesCount, 1);
}

TEST(Scanner, SparseThreeGigabyteFileKeepsItsSize) {
    testing::TempDir dir;
    // 3 << 30 is 3221225472, above the signed 32-bit limit of 2147483647, so a size kept in 32
    // bits anywhere on the way would show. ftruncate sets this length without writing the data.
    const std::int64_t size = 3LL << 30;
    const int fd = ::open((dir / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    TarcFileScan scan;
    scan.SetRootDir(dir.path().string());
    scan.Activate();
    ASSERT_EQ(scan.List.Count(), 1u);
    EXPECT_EQ(scan.List[0].Size(), size);
    EXPECT_EQ(scan.FilesSize, static_cast<double>(size));
}

} // namespace
} // namespace qm
