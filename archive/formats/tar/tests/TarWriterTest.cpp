// The tar writer: the headers it writes, renames and deletions our reader accepts,
// names it refuses, old archives it will not rewrite, and the .tar.gz step.
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/tar/tests/TarFixture.h"
#include "archive/formats/testing/ProcessCounts.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"
#include "archive/formats/gzip/UnGZip.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunReader;
using testing::WriteFile;

std::vector<std::string> Names(const testing::ReaderRun& run) {
    std::vector<std::string> names;
    for (const auto& v : run.verdicts)
        names.push_back(v.first);
    return names;
}

// The source folder holds a file of one byte, a file of 1000 bytes that needs two data blocks, and
// a folder with nothing in it. Every test gets its own fixture object, and with it its own folder.
class TarWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src" / "sub" / "empty");
        WriteFile(dir_ / "src" / "one.txt", "x");
        WriteFile(dir_ / "src" / "sub" / "b.txt", std::string(1000, 'b'));
    }
    fs::path Src() const { return dir_ / "src"; }
    // The caller passes the TTar in, so that options and callbacks can be set on it before the
    // run. The masks are relative to Src().
    testing::WriterReport Add(TTar& tar, const fs::path& archive, std::vector<std::string> masks,
                              TSwitch which = swAdd) {
        return testing::RunWriterIn(tar, archive, Src(), std::move(masks), which);
    }
    testing::TempDir dir_;
};

TEST_F(TarWriterTest, OneByteFileHeaderDataAndPadding) {
    TTar tar;
    tar.UnixUName = std::string(40, 'u');
    const auto run = Add(tar, dir_ / "one.tar", {"one.txt"});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.written, std::vector<std::string>{"one.txt"});
    EXPECT_EQ(run.ends, (std::vector<std::pair<std::string, bool>>{{"one.txt", true}}));
    const std::string data = ReadFile(dir_ / "one.tar");
    // Header, data block and two closing zero blocks would make 2048 bytes; the file is filled up
    // to a full record of 20 blocks, 20 * 512 = 10240.
    ASSERT_EQ(data.size(), 10240u);
    EXPECT_EQ(data.substr(0, 8), std::string("one.txt\0", 8));
    // The mode is octal: 0100000 marks a regular file and 0444 lets everybody read it. The two ids
    // follow at 108 and 116, each with seven digits and a NUL.
    EXPECT_EQ(data.substr(100, 8), std::string("0100444\0", 8));
    EXPECT_EQ(data.substr(108, 16), std::string("0000002\0" "0000002\0", 16));
    EXPECT_EQ(data.substr(124, 12), std::string("00000000001\0", 12));
    EXPECT_EQ(data[156], '0');
    EXPECT_EQ(data.substr(257, 8), std::string("ustar  \0", 8));
    // The 40 characters fill the whole field without a closing NUL, and the group name must still
    // start at 297.
    EXPECT_EQ(data.substr(265, 32), std::string(32, 'u')); // cut to 32
    EXPECT_EQ(data.substr(297, 5), std::string("root\0", 5));
    EXPECT_TRUE(IsTarHeader(reinterpret_cast<const std::uint8_t*>(data.data())));
    EXPECT_EQ(data[512], 'x');
    // Only byte 512 carries data; the rest of its block and all that follows must be zero.
    EXPECT_EQ(data.find_first_not_of('\0', 513), std::string::npos);
}

TEST_F(TarWriterTest, FolderEntriesAndReaderRoundTrip) {
    TTar tar;
    tar.StoreEmptySubDirs = true;
    tar.RecurseDirs = true;
    // The three are one.txt, sub/b.txt and sub/empty/. The folder sub holds a file, so it gets no
    // entry of its own.
    ASSERT_EQ(Add(tar, dir_ / "t.tar", {"*"}).result, 3);
    const std::string data = ReadFile(dir_ / "t.tar");
    // The name is the first field of a header, so the place where it is found is the header's
    // start and the offsets below count from there. The NUL in the search text makes sure that the
    // name ends after the slash.
    const size_t folder = data.find(std::string("sub/empty/\0", 11));
    ASSERT_NE(folder, std::string::npos);
    // 0040000 marks a folder, and 0555 lets everybody read and enter it.
    EXPECT_EQ(data.substr(folder + 100, 8), std::string("0040555\0", 8));
    EXPECT_EQ(data.substr(folder + 124, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(data[folder + 156], '5');
    EXPECT_EQ(data.size() % 10240, 0u);
    TUnTar reader;
    const auto read = RunReader(reader, dir_ / "t.tar", dir_ / "out");
    EXPECT_TRUE(read.AllPassed());
    EXPECT_EQ(ReadFile(dir_ / "out" / "sub" / "b.txt"), std::string(1000, 'b'));
}

// Small files are gathered into large writes of the archive, not written one by one.
TEST_F(TarWriterTest, SmallFilesReachTheArchiveInLargeWrites) {
    constexpr int kFiles = 500;
    // The remainder is taken before 50 is added, so sizes start at 50 and wrap: file 1 has 63
    // bytes, file 230 has 3040, and file 231 is back at 53, since 231 * 13 = 3003.
    for (int i = 0; i < kFiles; ++i)
        WriteFile(Src() / "many" / ("f" + std::to_string(i)), std::string(50 + i * 13 % 3000, 'm'));
    // Counted after the source files are made, so that the writes which created them do not weigh
    // against the archive run.
    const testing::ProcessCounts before = testing::CountsNow();
    if (before.writes < 0) GTEST_SKIP() << "no /proc/self/io";
    TTar tar;
    tar.RecurseDirs = true;
    ASSERT_EQ(Add(tar, dir_ / "m.tar", {"many/*"}).result, kFiles);
    // Fewer than 50 writes for 500 files; one write for each file would already be ten times too
    // many.
    EXPECT_LT(testing::CountsNow().writes - before.writes, kFiles / 10);
    TUnTar reader;
    const auto read = RunReader(reader, dir_ / "m.tar", dir_ / "out");
    EXPECT_EQ(read.verdicts.size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(read.AllPassed());
    EXPECT_TRUE(testing::TreeDifferences(testing::Tree(Src() / "many"), testing::Tree(dir_ / "out" / "many")).empty());
}

TEST_F(TarWriterTest, ReadSwitchListsEntries) {
    TTar tar;
    ASSERT_EQ(Add(tar, dir_ / "t.tar", {"one.txt", "sub/b.txt"}).result, 2);
    TTar list;
    std::vector<std::string> names;
    // OnRead is called for the entries of the archive in their stored order. The names are turned
    // to forward slashes before they are compared.
    list.OnRead = [&](TZipCommon& c, std::int64_t, int) { names.push_back(BackslashToSlash(c.Entry.FileName)); };
    list.Switch = swRead;
    list.SetArchiveFile((dir_ / "t.tar").string());
    list.Compress();
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "sub/b.txt"}));
}

// An update reports the entries it wrote, not those it copied, each with the size,
// date and checksum its header holds; the totals count both.
TEST_F(TarWriterTest, ReportedEntriesCarryTheirHeaders) {
    TTar first;
    ASSERT_EQ(Add(first, dir_ / "t.tar", {"one.txt"}).result, 1);
    struct Reported {
        std::string name;
        std::int64_t size;
        std::uint32_t crc;
        TDateTime date;
    };
    std::vector<Reported> reported;
    TTar tar;
    tar.OnRead = [&](TZipCommon& c, std::int64_t, int) {
        reported.push_back({c.Entry.FileName, c.Entry.UnpackedSize, c.Entry.Crc, c.Entry.Date});
    };
    ASSERT_EQ(Add(tar, dir_ / "t.tar", {"sub/b.txt"}).result, 1);
    // One byte of one.txt, which was copied, plus the 1000 bytes of sub/b.txt, which was written.
    EXPECT_EQ(tar.TotalUnpackedSize, 1001.0);
    const std::string data = ReadFile(dir_ / "t.tar");
    // The first entry takes a header block and one data block, so the header of the second starts
    // at 2 * 512 = 1024. The new entry overwrites the closing zeros of the old archive.
    const std::string header = data.substr(1024, 512);
    ASSERT_EQ(header.substr(0, 10), std::string("sub/b.txt\0", 10));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].name, "sub/b.txt");
    EXPECT_EQ(reported[0].size, 1000);
    // For a tar entry, Crc holds the header's own checksum from offset 148, not a CRC of the data.
    EXPECT_EQ(reported[0].crc, OctalToInt(header.substr(148, 8)));
    EXPECT_EQ(reported[0].date, TarDateTime(static_cast<std::int64_t>(OctalToInt(header.substr(136, 12)))));
}

// A new archive learns which folders hold files from the scan's listing of each, an
// update from a look at each: both store the same folders, listed by the scan or not
// (not recursed into, hidden), and only those that hold no file.
TEST_F(TarWriterTest, NewAndUpdatedArchivesStoreTheSameFolders) {
    const fs::path tree = Src() / "tree";
    fs::create_directories(tree / "nothing");
    // The folders in this tree each test one rule. "folders" has only other folders below it,
    // "hidden" only a file with a dotted name, "linked" a link to a folder, and "dangling" a link
    // that leads nowhere, which counts as a file.
    fs::create_directories(tree / "folders" / "b" / "c");
    WriteFile(tree / "file" / "f.txt", "x");
    WriteFile(tree / "hidden" / ".h", "x");
    fs::create_directories(tree / "linked" / "a");
    fs::create_symlink("a", tree / "linked" / "l");
    fs::create_directories(tree / "dangling");
    fs::create_symlink("missing", tree / "dangling" / "l");
    // The two dotted folders have no fixed expectation below; the new and the updated archive only
    // have to treat them alike.
    WriteFile(tree / ".secret" / "f.txt", "x");
    fs::create_directories(tree / ".bare");
    const auto folders = [&](const fs::path& archive) {
        TTar list;
        std::set<std::string> names;
        list.OnRead = [&](TZipCommon& c, std::int64_t, int) {
            // Folder entries are told from files by the slash at the end of their name.
            if (const std::string name = BackslashToSlash(c.Entry.FileName); name.back() == '/')
                names.insert(name);
        };
        list.Switch = swRead;
        list.SetArchiveFile(archive.string());
        list.Compress();
        return names;
    };
    for (const bool recurse : {true, false}) {
        const auto run = [&](const fs::path& archive) {
            TTar tar;
            tar.StoreEmptySubDirs = true;
            tar.RecurseDirs = recurse;
            Add(tar, archive, {"tree/*"});
            return folders(archive);
        };
        const fs::path fresh = dir_ / (recurse ? "new-r.tar" : "new.tar");
        const fs::path updated = dir_ / (recurse ? "upd-r.tar" : "upd.tar");
        TTar first;
        // With an entry already stored, the run on this archive is an update, while the one on
        // fresh has to create its file. Both then get the same masks and options.
        ASSERT_EQ(Add(first, updated, {"one.txt"}).result, 1);
        const std::set<std::string> stored = run(fresh);
        EXPECT_EQ(stored, run(updated)) << recurse;
        for (const char* empty : {"tree/nothing/", "tree/folders/", "tree/linked/"})
            EXPECT_TRUE(stored.count(empty)) << empty << recurse;
        for (const char* holding : {"tree/file/", "tree/hidden/", "tree/dangling/"})
            EXPECT_FALSE(stored.count(holding)) << holding << recurse;
        // The innermost folder is reached only by recursing. Without that, tree/folders/ is as
        // deep as the run goes.
        EXPECT_EQ(stored.count("tree/folders/b/c/"), recurse ? 1u : 0u);
    }
}

// A delete leaves the other entries readable; deleting all leaves an empty tar.
TEST_F(TarWriterTest, DeleteEntries) {
    TTar tar;
    ASSERT_EQ(Add(tar, dir_ / "t.tar", {"one.txt", "sub/b.txt"}).result, 2);
    TTar del;
    // In a delete the result counts the entries removed, so the later "*" gives 1 for the single
    // entry that is left.
    EXPECT_EQ(Add(del, dir_ / "t.tar", {"one.txt"}, swDelete).result, 1);
    TUnTar reader;
    EXPECT_EQ(Names(RunReader(reader, dir_ / "t.tar")), std::vector<std::string>{"sub/b.txt"});
    TTar all;
    EXPECT_EQ(Add(all, dir_ / "t.tar", {"*"}, swDelete).result, 1);
    // An archive without entries is still one full record of 20 zero blocks, not a file of length
    // 0.
    EXPECT_EQ(ReadFile(dir_ / "t.tar"), std::string(10240, '\0'));
}

// A refresh rewrites only the files whose date or size changed since they were stored.
TEST_F(TarWriterTest, RefreshTakesChangedFilesOnly) {
    TTar tar;
    ASSERT_EQ(Add(tar, dir_ / "t.tar", {"one.txt", "sub/b.txt"}).result, 2);
    TTar same;
    // Nothing has changed on disk since the add, so nothing is rewritten and the result is 0.
    EXPECT_EQ(Add(same, dir_ / "t.tar", {"one.txt", "sub/b.txt"}, swRefresh).result, 0);
    // The length goes from 1 to 6 bytes, so the change shows in the size even if both writes fall
    // within the same second and the dates match.
    WriteFile(Src() / "one.txt", "longer");
    TTar changed;
    const auto run = Add(changed, dir_ / "t.tar", {"one.txt", "sub/b.txt"}, swRefresh);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.written, std::vector<std::string>{"one.txt"});
    TUnTar reader;
    EXPECT_TRUE(RunReader(reader, dir_ / "t.tar", dir_ / "out").AllPassed());
    EXPECT_EQ(ReadFile(dir_ / "out" / "one.txt"), "longer");
}

// The old entry renamed on the duplicate question keeps its data under a checksum
// the reader accepts; answers that would leave the extract folder are refused.
TEST_F(TarWriterTest, RenameAndTraversalAnswers) {
    struct Case {
        std::string answer;
        bool renamed;
    };
    for (const Case& c : {Case{"two.txt", true}, Case{"../x", false}, Case{"/abs", false},
                          Case{"a/../../x", false}, Case{"C:\\x", false}}) {
        SCOPED_TRACE(c.answer);
        const fs::path archive = dir_ / "r.tar";
        // The loop uses one archive name for all its cases, so the old file has to go and one.txt
        // needs its first content again; otherwise a case would start from what the one before it
        // left.
        fs::remove(archive);
        WriteFile(Src() / "one.txt", "x");
        TTar first;
        ASSERT_EQ(Add(first, archive, {"one.txt"}).result, 1);
        WriteFile(Src() / "one.txt", "changed");
        TTar tar;
        // Declining to replace the old entry leads on to the rename question, whose answer becomes
        // the name of the old entry, not of the new one.
        tar.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                               TDateTime, std::uint32_t, std::uint32_t, int, int,
                               bool& replace) { replace = false; };
        tar.OnRenameDupeFile = [&](TZipCommon&, const std::string&, std::string& answer,
                                   bool& rename) {
            answer = c.answer;
            rename = true;
        };
        const auto run = Add(tar, archive, {"one.txt"});
        TUnTar reader;
        const auto read = RunReader(reader, archive, dir_ / "out", {"*"});
        EXPECT_TRUE(read.AllPassed());
        if (c.renamed) {
            // The renamed entry keeps its place and its old data, and the new one.txt follows it.
            EXPECT_EQ(Names(read), (std::vector<std::string>{"two.txt", "one.txt"}));
            EXPECT_EQ(ReadFile(dir_ / "out" / "two.txt"), "x");
            EXPECT_EQ(ReadFile(dir_ / "out" / "one.txt"), "changed");
        } else {
            // After a refused answer the archive still reads back whole, with a single one.txt in
            // it.
            EXPECT_EQ(Names(read), std::vector<std::string>{"one.txt"});
            EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), msgInvalidFileName),
                      run.errors.end());
        }
        // Files of this case must not be there to be mistaken for those of the next.
        fs::remove_all(dir_ / "out");
    }
}

TEST_F(TarWriterTest, NameOverHundredBytesIsLeftOut) {
    // One byte more than the 100 that the name field holds.
    const std::string longName(101, 'n');
    WriteFile(Src() / longName, "long");
    TTar tar;
    const auto run = Add(tar, dir_ / "t.tar", {longName, "one.txt"});
    EXPECT_EQ(run.result, 1);
    // The refused name costs only its own entry: it is reported once and gets a failed verdict,
    // while one.txt is still stored and is the only file counted.
    EXPECT_EQ(run.errors, std::vector<int>{msgInvalidFileName});
    EXPECT_EQ(run.written, std::vector<std::string>{"one.txt"});
    EXPECT_NE(std::find(run.ends.begin(), run.ends.end(), std::make_pair(longName, false)),
              run.ends.end());
}

// Old archives whose entries cannot all be carried over are left as they are.
TEST_F(TarWriterTest, UnreadableOldArchivesAreUntouched) {
    const std::string good = testing::TarFixture().File("a", "aaa").Build();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // In "cut data" the 514 bytes are the header and two of the three data bytes. In "damaged
    // header" a whole block of 'd' stands where a header should, so the entry b behind it could be
    // lost if the archive were rewritten.
    const std::vector<Case> cases = {
        {"text", "not a tar archive at all\n"},
        {"cut data", good.substr(0, 514)},
        {"garbage after the entries", good + "trailing"},
        {"name record over 16 MiB",
         testing::TarFixture().LongName(std::string(kTarMaxNameRecord, 'L')).File("x", "x").Build()},
        {"damaged header between the entries",
         testing::TarFixture().File("a", "a").Raw(std::string(512, 'd')).File("b", "b").Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir_ / "bad.tar";
        WriteFile(archive, c.bytes);
        TTar tar;
        const auto run = Add(tar, archive, {"one.txt"});
        EXPECT_EQ(run.result, 0);
        EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), msgUpdateFailed), run.errors.end());
        // The comparison is byte for byte, so an archive that was rewritten with the same entries
        // would fail too.
        EXPECT_EQ(ReadFile(archive), c.bytes);
    }
}

// With cmTarGzip the tar is built in TempDir and only the gzip file is left.
TEST_F(TarWriterTest, TarGzipThroughTempDir) {
    // A folder of its own for the temporary files, so that anything left behind shows up as a
    // folder that is not empty.
    const fs::path temp = dir_ / "temp";
    fs::create_directories(temp);
    for (const char* name : {"t.tar.gz", "t.tgz"}) {
        SCOPED_TRACE(name);
        const fs::path archive = dir_ / name;
        TTar tar;
        tar.SetCompressMethod(cmTarGzip);
        tar.SetTempDir(temp.string());
        ASSERT_EQ(Add(tar, archive, {"one.txt"}).result, 1);
        // The second run finds a gzip file in place and has to get at the tar inside it before it
        // can add to it. Both files are expected in the result, which shows that the first was
        // carried over.
        TTar more;
        more.SetCompressMethod(cmTarGzip);
        more.SetTempDir(temp.string());
        ASSERT_EQ(Add(more, archive, {"sub/b.txt"}).result, 1);
        EXPECT_FALSE(fs::exists(dir_ / "t.tar"));
        EXPECT_TRUE(fs::is_empty(temp));
        TUnGZip reader;
        // Answering true has the gzip reader go on into the tar and extract its entries, which is
        // why the files can be looked for directly below out.
        reader.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& extract) { extract = true; };
        const auto read = RunReader(reader, archive, dir_ / "out");
        EXPECT_TRUE(read.AllPassed());
        EXPECT_EQ(ReadFile(dir_ / "out" / "sub" / "b.txt"), std::string(1000, 'b'));
        EXPECT_EQ(ReadFile(dir_ / "out" / "one.txt"), "x");
        fs::remove_all(dir_ / "out");
    }
    // A gzip file that holds no tar is not replaced.
    const fs::path notTar = dir_ / "n.tar.gz";
    ASSERT_EQ(testing::Shell(dir_.path(), "(printf 'plain text' | gzip -c > n.tar.gz)"), 0);
    const std::string before = ReadFile(notTar);
    TTar tar;
    tar.SetCompressMethod(cmTarGzip);
    tar.SetTempDir(temp.string());
    // The refused run also has to clear its temporary folder, not just leave the gzip file as it
    // was.
    EXPECT_EQ(Add(tar, notTar, {"one.txt"}).result, 0);
    EXPECT_EQ(ReadFile(notTar), before);
    EXPECT_TRUE(fs::is_empty(temp));
}

// Each header's checksum, made from the shared layout's sum and its own fields, holds
// for files and folders, names with bytes over 127, the largest size, and names that
// do not fit (left empty).
TEST(TarHeaderWriterTest, ChecksumsHoldForEveryKindOfEntry) {
    // The 40 bytes of 0xFF are more than the 32 that a user name field holds, and they would give
    // another sum if they were added up as signed characters.
    const TarHeaderWriter writer(1234567, 0, std::string(40, '\xFF'), "wheel");
    struct Case {
        std::string name;
        bool folder;
        std::uint64_t size;
        std::int64_t modTime;
        bool fits;
    };
    // Eleven octal sevens are the largest size that fits a 12-byte field with its closing NUL. The
    // folder is given the size 123 and must store 0, and the date -5 must be stored as 0. A name
    // of 100 bytes just fits; 101 bytes and the empty name do not.
    for (const Case& c : {Case{"a.txt", false, 0, 0, true},
                          Case{"d\xC3\xA9j\xC3\xA0/\xFF\xFE.bin", false, 077777777777ull, 1700000000, true},
                          Case{"folder/", true, 123, -5, true},
                          Case{std::string(100, '\x80'), false, 1, 1, true},
                          Case{std::string(101, 'n'), false, 1, 1, false},
                          Case{"", true, 0, 0, false}}) {
        std::array<std::uint8_t, 512> block{};
        EXPECT_EQ(writer.Write(c.name, c.folder, c.size, c.modTime, block.data()), c.fits) << c.name;
        // Checked for refused names too: Write returns false for them, yet the block it leaves is
        // a valid header with an empty name.
        EXPECT_TRUE(IsTarHeader(block.data())) << c.name;
        const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
        const std::string_view nameField = text.substr(0, 100);
        // A name of 100 bytes leaves no room for a NUL; find then returns npos and substr takes
        // the whole field.
        EXPECT_EQ(nameField.substr(0, nameField.find('\0')), c.fits ? c.name : "");
        EXPECT_EQ(OctalToInt(text.substr(124, 12)), c.folder ? 0 : c.size) << c.name;
        EXPECT_EQ(OctalToInt(text.substr(136, 12)), static_cast<std::uint64_t>(std::max<std::int64_t>(c.modTime, 0)));
        EXPECT_EQ(text[156], c.folder ? '5' : '0');
    }
}

TEST(Octal, FieldsMatchGnuTarHeaders) {
    QM_REQUIRE_TOOL("tar");
    testing::TempDir dir;
    testing::WriteFile(dir / "f.txt", "twelve bytes");
    ::chmod((dir / "f.txt").c_str(), 0644);
    // A fixed date makes the expected field value known; from_sys converts it from system time to
    // the clock that the file system library uses.
    const auto mtime = fs::file_time_type::clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
    fs::last_write_time(dir / "f.txt", mtime);
    // The ids are set on the command line, so the header does not depend on the user who runs the
    // test.
    const auto run =
        testing::RunCommand({"tar", "--format=ustar", "--owner=0:1234", "--group=0:567", "-C",
                             dir.path().string(), "-cf", (dir / "t.tar").string(), "f.txt"});
    ASSERT_EQ(run.exitCode, 0);
    const std::string tar = testing::ReadFile(dir / "t.tar");
    ASSERT_GE(tar.size(), 512u);
    const auto* header = reinterpret_cast<const std::uint8_t*>(tar.data());
    EXPECT_TRUE(IsTarHeader(header));

    struct Field {
        int offset, width;
        std::uint64_t value;
    };
    // mode, uid, gid, size, mtime as GNU tar writes them: zero-padded, zero-terminated.
    for (const Field f : {Field{100, 8, 0644}, Field{108, 8, 1234}, Field{116, 8, 567},
                          Field{124, 12, 12}, Field{136, 12, 1700000000}}) {
        // Each field is checked both ways: the text from tar must read back as the known value,
        // and that value must be written as the same text.
        const std::string stored =
            tar.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
        EXPECT_EQ(OctalToInt(stored), f.value) << f.offset;
        // Filled with 'x', so that a byte which IntToOctal fails to write shows up as a
        // difference.
        std::string ours(static_cast<size_t>(f.width), 'x');
        IntToOctal(f.value, f.width, true, ours.data());
        EXPECT_EQ(ours, stored) << f.offset;
    }

    // A changed byte breaks the checksum.
    std::string broken = tar.substr(0, 512);
    // Turns the 'f' of the name into 'g', which moves the sum by just one.
    broken[0] ^= 1;
    EXPECT_FALSE(IsTarHeader(reinterpret_cast<const std::uint8_t*>(broken.data())));

    char field[8];
    // 420 is 0644 in octal. With false as the third argument the field ends in a space instead of
    // a NUL, and OctalToInt has to accept that ending.
    IntToOctal(420, 8, false, field);
    EXPECT_EQ(std::string(field, 8), "0000644 ");
    EXPECT_EQ(OctalToInt("0000644 "), 420u);
    // Four bytes leave room for three digits and the NUL; the lowest three, 567, are kept and the
    // higher ones are dropped.
    IntToOctal(01234567, 4, true, field);
    EXPECT_EQ(std::string(field, 4), std::string("567\0", 4));
}

} // namespace
} // namespace qm
