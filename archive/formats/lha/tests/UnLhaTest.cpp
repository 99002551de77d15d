/*
 * Checks that TUnLha and TZipLister read LHA archives as other programs do. Archives come from
 * jlha, from a test encoder for -lh1- or, for headers that need exact control, from JSON
 * descriptions handed to the fixture maker. A run without an output folder tests the entries and
 * one with a folder extracts them; results are compared as verdicts, error lines and whole trees.
 * Where lhasa, 7-Zip or bsdtar read the same archive, their output serves as the reference. Two
 * tests look at what the lister reports through its callbacks, and one calls the header functions
 * directly on bytes in memory.
 */
#include "archive/core/DateTime.h"
#include "archive/formats/lha/UnLha.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::FixtureEntry;
using testing::Noise;
using testing::Words;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::Tree;

// "name\tsize\tpacked" rows of `lhasa v`.
std::vector<std::string> LhasaRows(const fs::path& archive) {
    // Each output line is split at white space, and a line without a method id, such as a heading
    // or the totals, gives no row.
    std::istringstream lines(testing::RunCommand({"lhasa", "v", archive.string()}).output);
    std::vector<std::string> rows;
    static const std::regex method("-l[hz][0-9a-z]-");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> t;
        for (std::string word; in >> word;)
            t.push_back(word);
        // The columns before the method are packed size, size and ratio, so a method at index 4
        // takes the size from index 2 and the packed size from index 1. Starting at 3 keeps i - 3
        // inside the vector. The name is the last word, so the names listed must hold no spaces.
        for (std::size_t i = 3; i < t.size(); ++i)
            if (std::regex_match(t[i], method)) rows.push_back(t.back() + "\t" + t[i - 2] + "\t" + t[i - 3]);
    }
    return rows;
}

class UnLhaTest : public ::testing::Test {
protected:
    // Two nested folders, words and noise, an empty file and one of a single byte: five files in
    // all, a number the tests below count on.
    void SetUp() override {
        fs::create_directories(dir / "src/sub/deep");
        testing::WriteFile(dir / "src/a.txt", Words(48000, 1));
        testing::WriteFile(dir / "src/sub/b.bin", Noise(70000, 3));
        testing::WriteFile(dir / "src/sub/deep/c.txt", Words(100000, 7));
        testing::WriteFile(dir / "src/empty", "");
        testing::WriteFile(dir / "src/one", "x");
    }
    fs::path Jlha(const std::string& name, const std::string& command) {
        // The command runs inside src so that the stored names are relative, and ../ puts the
        // archive beside that folder. EXPECT is used because ASSERT would need a function that
        // returns void.
        EXPECT_EQ(Shell(dir / "src", "jlha " + command + " ../" + name + " a.txt sub one empty"), 0);
        return dir / name;
    }
    fs::path Make(const std::string& name, const std::vector<std::string>& entries) {
        return testing::MakeFixture("QM_LHA_MAKE", dir / name, entries);
    }

    testing::TempDir dir;
};

// Levels 0 to 2, -lh5-, -lh6- and stored (-lh0-), folders, files of 0 and 1 bytes:
// listed as lhasa lists them, extracted byte-exact as 7-Zip extracts them, with the
// files' dates.
TEST_F(UnLhaTest, JlhaArchivesOfEveryLevel) {
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("lhasa");
    QM_REQUIRE_TOOL("7zz");
    const auto srcTime = fs::last_write_time(dir / "src/a.txt");
    // The digit is the header level; o6 asks for -lh6-, z for stored entries, and a bare level
    // gives -lh5-.
    for (const char* command : {"c0", "c1", "c2", "c0o6", "c1o6", "c2o6", "c1z", "c2z"}) {
        SCOPED_TRACE(command);
        const fs::path archive = Jlha(std::string(command) + ".lzh", command);
        TZipLister lister;
        lister.ShowEmptyDirs = true;
        const testing::ListerRun listed = testing::RunLister(lister, archive);
        EXPECT_EQ(listed.rows, LhasaRows(archive));
        // The count covers files alone even with ShowEmptyDirs on, while the reader's verdicts
        // below include the folders "sub" and "sub/deep".
        EXPECT_EQ(listed.count, 5);
        TUnLha tester;
        const ReaderRun test = RunReader(tester, archive);
        EXPECT_TRUE(test.AllPassed());
        EXPECT_EQ(test.verdicts.size(), 7u); // five files and two folders
        const fs::path out = dir / (std::string("out-") + command);
        TUnLha extractor;
        // Folder entries are made on disk only with this set, and the trees compared below contain
        // folders.
        extractor.CreateStoredDirs = true;
        const ReaderRun run = RunReader(extractor, archive, out);
        EXPECT_TRUE(run.AllPassed());
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(run.count, 5);
        QM_EXPECT_SAME_TREE(Tree(out), Tree(dir / "src"));
        const fs::path peer = dir / (std::string("7z-") + command);
        fs::create_directories(peer);
        ASSERT_EQ(Shell(peer, "7zz x -y " + archive.string()), 0);
        // The tree already equals the source; this second comparison shows that 7-Zip reads the
        // archive the same way.
        QM_EXPECT_SAME_TREE(Tree(out), Tree(peer));
        const auto skew = fs::last_write_time(out / "a.txt") - srcTime;
        // DOS times in the older header levels move in steps of two seconds, so an exact match
        // cannot be expected.
        EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(skew)).count(), 2);
    }
}

// jlha's -lh7- is not a method this engine decodes; the other entries still extract.
TEST_F(UnLhaTest, Lh7IsUnsupported) {
    QM_REQUIRE_TOOL("jlha");
    const fs::path archive = Jlha("lh7.lzh", "c2o7");
    TUnLha reader;
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    // Searched for rather than compared as a whole list, since other files of the source may be
    // packed with -lh7- and refused too.
    EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), "25326 a.txt"), run.errors.end());
    EXPECT_FALSE(run.AllPassed());
    // The single byte is evidently not packed with -lh7-, as an entry of that method would fail,
    // and it shows that the run goes on after a refusal.
    EXPECT_EQ(testing::ReadFile(dir / "out/one"), "x");
    // LhaExtractEntry turns the method away before it opens an output, so not even an empty file
    // is left.
    EXPECT_FALSE(fs::exists(dir / "out/a.txt"));
}

// -lh1- streams of the test encoder, checked by lhasa first.
TEST_F(UnLhaTest, Lh1Entries) {
    QM_REQUIRE_TOOL("lhasa");
    std::vector<std::string> entries;
    for (const char* file : {"a.txt", "sub/deep/c.txt", "one"}) {
        // Named after the last part of the path, so sub/deep/c.txt is packed to c.txt.lh1 directly
        // in the temporary folder.
        const fs::path packed = dir / (std::string(fs::path(file).filename()) + ".lh1");
        ASSERT_EQ(testing::RunCommand({"python3", std::getenv("QM_LH1_ENCODER"),
                                       (dir / "src" / file).string(), packed.string()})
                      .exitCode,
                  0);
        // Written out by hand because the entry names two files: the source and the stream already
        // packed by the encoder.
        entries.push_back("{\"name\":\"" + std::string(file) + "\",\"file\":\"" +
                          (dir / "src" / file).string() + "\",\"packed\":\"" + packed.string() +
                          "\",\"method\":\"-lh1-\",\"level\":1}");
    }
    const fs::path archive = Make("lh1.lzh", entries);
    // Once lhasa accepts the archive, a failure further down points to the reader and not to the
    // encoder.
    ASSERT_EQ(Shell(dir.path(), "lhasa t " + archive.string()), 0);
    TUnLha reader;
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(run.count, 3);
    EXPECT_EQ(testing::ReadFile(dir / "out/sub/deep/c.txt"), testing::ReadFile(dir / "src/sub/deep/c.txt"));
    EXPECT_EQ(testing::ReadFile(dir / "out/a.txt"), testing::ReadFile(dir / "src/a.txt"));
}

// Headers as other writers make them: what lands where, what is refused.
TEST_F(UnLhaTest, HandMadeHeaders) {
    QM_REQUIRE_TOOL("lhasa");
    using Tree_ = std::map<std::string, std::string>;
    const struct {
        const char* what;
        std::string entry;
        Tree_ tree;
        std::vector<std::string> errors;
        bool lhasaAgrees; // lhasa extracts the same entry
    } rows[] = {
        // Its packed size counts the folder header, which is not data.
        {"stored level 1 in a folder", FixtureEntry("b.txt", "level one", ",\"level\":1,\"folder\":\"docs\\u00fftxt\""),
         {{"docs", "<dir>"}, {"docs/txt", "<dir>"}, {"docs/txt/b.txt", "level one"}}, {}, true},
        {"level 2 with the CRC header first", FixtureEntry("c.txt", "two", ",\"level\":2,\"folder\":\"x\\u00ffy\""),
         {{"x", "<dir>"}, {"x/y", "<dir>"}, {"x/y/c.txt", "two"}}, {}, true},
        {"level 2 with the name header first", FixtureEntry("d.txt", "two", ",\"level\":2,\"crc_first\":false"),
         {{"d.txt", "two"}}, {}, false},
        {"level 1 with a UTF-16 name", FixtureEntry("_.txt", "one", ",\"level\":1,\"utf16_name\":\"ñ.txt\""),
         {{"ñ.txt", "one"}}, {}, false},
        {"level 0 with a longer tail", FixtureEntry("e.txt", "tail", ",\"tail\":3"), {{"e.txt", "tail"}}, {}, true},
        {"only offsets 2, 5 and 6 name the method", FixtureEntry("f.txt", "any", ",\"method\":\"-ab0-\""),
         {{"f.txt", "any"}}, {}, false},
        {"lh3 is refused", FixtureEntry("g.txt", "three", ",\"method\":\"-lh3-\""), {}, {"25326 g.txt"}, false},
        {"a folder entry", FixtureEntry("", "", ",\"level\":2,\"method\":\"-lhd-\",\"folder\":\"made\\u00ff\""),
         {{"made", "<dir>"}}, {}, true},
        // A link is a file holding its target (lhasa makes a link of it).
        {"a level-0 link", FixtureEntry("l0|a.txt", "", ",\"method\":\"-lhd-\""),
         {{"l0", "a.txt"}}, {}, false},
        // A level-0 header holds a DOS path, the target's included.
        {"a level-0 link with a DOS target", FixtureEntry("dir2\\symlink1|..\\file1", "", ",\"method\":\"-lhd-\""),
         {{"dir2", "<dir>"}, {"dir2/symlink1", "../file1"}}, {}, false},
        {"a level-1 link with its mode", FixtureEntry("l1|a.txt", "", ",\"level\":1,\"method\":\"-lhd-\",\"mode\":41471"),
         {{"l1", "a.txt"}}, {}, false},
        {"a level-2 link in a folder", FixtureEntry("l2|..\xFFup\xFF" "a.txt", "", ",\"level\":2,\"method\":\"-lhd-\",\"mode\":41471,\"folder\":\"d\\u00ff\""),
         {{"d", "<dir>"}, {"d/l2", "../up/a.txt"}}, {}, false},
        // Split at the target's last '/': the folder header holds "dir2/symlink1|../".
        {"a level-1 link whose target holds a '/'", FixtureEntry("file1", "", ",\"level\":1,\"method\":\"-lhd-\",\"mode\":41471,\"folder\":\"dir2\\u00ffsymlink1|..\\u00ff\""),
         {{"dir2", "<dir>"}, {"dir2/symlink1", "../file1"}}, {}, false},
        {"a level-2 link whose target holds a '/'", FixtureEntry("file1", "", ",\"level\":2,\"method\":\"-lhd-\",\"mode\":41471,\"folder\":\"dir2\\u00ffsymlink1|..\\u00ff\""),
         {{"dir2", "<dir>"}, {"dir2/symlink1", "../file1"}}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path archive = Make("h.lzh", {row.entry});
        const fs::path out = dir / "h-out";
        // The rows share one output folder, and a file of the row before would show up in the next
        // tree.
        fs::remove_all(out);
        TUnLha reader;
        reader.CreateStoredDirs = true;
        const ReaderRun run = RunReader(reader, archive, out);
        EXPECT_EQ(Tree(out), row.tree);
        EXPECT_EQ(run.errors, row.errors);
        // A row that expects no error has to pass its checks as well, and a refused one must not.
        EXPECT_EQ(run.AllPassed(), row.errors.empty());
        if (row.lhasaAgrees) {
            const fs::path peer = dir / "h-peer";
            fs::remove_all(peer);
            fs::create_directories(peer);
            // Runs inside its own empty folder, so the tree holds what lhasa made and nothing
            // else.
            ASSERT_EQ(Shell(peer, "lhasa x " + archive.string()), 0);
            EXPECT_EQ(Tree(out), Tree(peer));
        }
    }
}

// Names in the UTF-16 headers are taken before the code-page ones, whose placeholders
// would put both files at one name; bsdtar reads them alike.
TEST_F(UnLhaTest, Utf16NamesAreTakenFirst) {
    QM_REQUIRE_TOOL("bsdtar");
    const std::string name = ",\"level\":2,\"utf16_name\":\"äöüÄÖÜ.txt\"";
    const fs::path archive =
        Make("u.lzh", {FixtureEntry("______.txt", "one", name),
                       FixtureEntry("______.txt", "two",
                                    name + ",\"folder\":\"______\\u00ff\"" +
                                        ",\"utf16_folder\":\"ÜÖÄüöä\\uffff\"")});
    const std::vector<std::string> names{"äöüÄÖÜ.txt", "ÜÖÄüöä/äöüÄÖÜ.txt"};
    const testing::CommandResult peer = testing::RunCommand({"bsdtar", "-tf", archive.string()});
    // The order of the lines counts too: bsdtar prints the entries as they are stored, first the
    // plain name, then the one in the folder.
    EXPECT_EQ(peer.output, names[0] + "\n" + names[1] + "\n");
    TZipLister lister;
    EXPECT_EQ(testing::RunLister(lister, archive).rows,
              (std::vector<std::string>{names[0] + "\t3\t3", names[1] + "\t3\t3"}));
    TUnLha reader;
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    // Cutting the second name at its '/' gives the folder, which appears in the tree as an entry
    // of its own.
    EXPECT_EQ(Tree(dir / "out"),
              (std::map<std::string, std::string>{{names[0], "one"},
                                                  {names[1].substr(0, names[1].find('/')), "<dir>"},
                                                  {names[1], "two"}}));
}

// The end byte is not needed; a 0 byte at the archive start moves the first header
// 128 bytes on.
TEST_F(UnLhaTest, WhereTheWalkBeginsAndEnds) {
    const fs::path archive = Make("e.lzh", {FixtureEntry("a", "1"), FixtureEntry("b", "2", ",\"level\":2")});
    std::string bytes = testing::ReadFile(archive);
    // Drops the end byte, so the walk meets the end of the file right after the second entry and
    // still has to return both.
    testing::WriteFile(archive, bytes.substr(0, bytes.size() - 1));
    TUnLha reader;
    EXPECT_EQ(RunReader(reader, archive).verdicts.size(), 2u);
    // Built from the uncut bytes, so the end byte is present again and 128 zero bytes come before
    // the first header.
    const std::string shifted = std::string(128, '\0') + bytes;
    // Reads from memory like a file: near the end it returns fewer bytes than asked for, and 0 at
    // the end itself. The offset must not lie past the end, as the subtraction is unsigned.
    const ReadAtFn readAt = [&](std::int64_t offset, void* buffer, std::size_t count) {
        const std::size_t n = std::min(count, shifted.size() - std::size_t(offset));
        std::memcpy(buffer, shifted.data() + offset, n);
        return n;
    };
    EXPECT_EQ(LhaFirstHeader(readAt, 0), 128);
    TLhaHeader h;
    ASSERT_EQ(LhaParseHeader(readAt, 128, h), LhaRead::Ok);
    EXPECT_EQ(h.FileName, "a");
    // Each parse starts at the NextPos of the one before. The first header is level 0 and the
    // second level 2, so the step has to work across levels.
    ASSERT_EQ(LhaParseHeader(readAt, h.NextPos, h), LhaRead::Ok);
    EXPECT_EQ(h.FileName, "b");
    // After the second entry comes the 0 byte, which is an end and not a bad header.
    EXPECT_EQ(LhaParseHeader(readAt, h.NextPos, h), LhaRead::End);
}

// The values a listing shows: a level-2 date is a Unix time whatever system wrote it;
// OnReadFile sees a name without its folder.
TEST_F(UnLhaTest, ListedValues) {
    // The first entry is level 1 with a folder header, the second level 2 with a Unix date and a
    // system letter of its own.
    const fs::path archive =
        Make("v.lzh", {FixtureEntry("b.txt", "level one", ",\"level\":1,\"folder\":\"docs\\u00fftxt\""),
                       FixtureEntry("c.txt", "two", ",\"level\":2,\"os\":\"J\",\"date\":1700000000")});
    TZipLister lister;
    std::vector<std::string> announced;
    std::vector<std::tuple<std::string, double, std::string, std::int64_t, int>> seen;
    lister.OnReadFile = [&](TZipCommon&, const std::string& name) { announced.push_back(name); };
    // The values are copied during the callback, while Entry describes the entry at hand.
    lister.OnReadBegin = [&](TZipCommon& c) {
        seen.emplace_back(BackslashToSlash(c.Entry.FileName), c.Entry.Date, c.Entry.MethodName,
                          c.Entry.PackedSize, c.Entry.InternalAttr);
    };
    testing::RunLister(lister, archive);
    EXPECT_EQ(announced, (std::vector<std::string>{"b.txt", "c.txt"}));
    // An ASSERT, because the lines below index both elements.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), "docs/txt/b.txt");
    // "level one" is 9 bytes. In level 1 the packed size in the header includes the extended
    // headers, so the lister has to take them off.
    EXPECT_EQ(std::get<3>(seen[0]), 9); // the data, not the folder header
    EXPECT_EQ(std::get<2>(seen[0]), "Stored");
    EXPECT_EQ(std::get<4>(seen[0]), 0x20);
    EXPECT_DOUBLE_EQ(std::get<1>(seen[1]), UnixToDateTime(1700000000));
}

// Links split at their target's last '/' are listed under their own name, as lhasa
// lists them; a level-0 Unix extension's time is the entry's date.
TEST_F(UnLhaTest, SplitLinksAndUnixTimesAreListed) {
    QM_REQUIRE_TOOL("lhasa");
    // Joined with the name file1, the folder reads dir2/symlink1|../file1: the link's own name
    // before the bar, its target after it.
    const std::string link = ",\"method\":\"-lhd-\",\"mode\":41471,\"folder\":\"dir2\\u00ffsymlink1|..\\u00ff\"";
    const fs::path archive =
        Make("s.lzh", {FixtureEntry("file1", "hello\n", ",\"level\":1"),
                       FixtureEntry("file1", "", ",\"level\":1" + link),
                       FixtureEntry("file1", "", ",\"level\":2" + link),
                       FixtureEntry("u.txt", "unix", ",\"unix\":1700000000")});
    const testing::CommandResult peer = testing::RunCommand({"lhasa", "-v", archive.string()});
    ASSERT_EQ(peer.exitCode, 0);
    // lhasa prints link and target, which confirms that the fixture is split the way the lister is
    // expected to join it.
    EXPECT_NE(peer.output.find("dir2/symlink1 -> ../file1"), std::string::npos) << peer.output;
    TZipLister lister;
    std::vector<double> dates;
    lister.OnReadBegin = [&](TZipCommon& c) { dates.push_back(c.Entry.Date); };
    const testing::ListerRun listed = testing::RunLister(lister, archive);
    // Both links show their own name with sizes of 0, since the target is kept in the header;
    // "hello\n" is 6 bytes, stored as they are.
    EXPECT_EQ(listed.rows, (std::vector<std::string>{"file1\t6\t6", "dir2/symlink1\t0\t0",
                                                     "dir2/symlink1\t0\t0", "u.txt\t4\t4"}));
    EXPECT_EQ(listed.errors, std::vector<std::string>{});
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // listed.
    ASSERT_FALSE(dates.empty());
    // u.txt is the last entry, so the last date is the one from its Unix extension.
    EXPECT_DOUBLE_EQ(dates.back(), UnixToDateTime(1700000000));
}

} // namespace
} // namespace qm
