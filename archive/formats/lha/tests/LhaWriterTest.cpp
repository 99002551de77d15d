/*
 * Writes, updates and deletes entries with TLha and has the results judged by other programs as
 * well as by TUnLha. Most tests build a source tree, run the writer through RunWriter and compare
 * the extracted tree with the expected one, so names, folders and contents are checked together.
 * Updates start from jlha archives of header levels 0 to 2 or from a hand-made fixture, which
 * shows that entries of another writer survive the rewrite. The remaining tests cover the limits:
 * long names, empty files, emptied archives and damaged input.
 */
#include "archive/formats/lha/Lha.h"
#include "archive/formats/lha/UnLha.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using testing::Words;
using testing::ReaderRun;
using testing::RunReader;
using testing::RunWriter;
using testing::WriterRun;
using testing::Shell;
using testing::Tree;

class LhaWriterTest : public ::testing::Test {
protected:
    // The sources mix text-like words, noise, a file that holds both, an empty file and one of a
    // single byte, so every method meets data of different kinds.
    void SetUp() override {
        fs::create_directories(src / "sub");
        testing::WriteFile(src / "a.txt", Words(48000, 3));
        testing::WriteFile(src / "sub/b.bin", Noise(20000, 5));
        testing::WriteFile(src / "sub/c.txt", Words(100000, 3) + Noise(3000, 1));
        testing::WriteFile(src / "empty", "");
        testing::WriteFile(src / "one", "x");
    }
    // Every peer tests the archive; bsdtar and our reader extract the source.
    void ExpectPeersRead(const fs::path& archive, const fs::path& expected) {
        for (const char* peer : {"lhasa t", "jlha t", "7zz t"})
            EXPECT_EQ(Shell(dir.path(), std::string(peer) + " " + archive.string()), 0) << peer;
        const fs::path out = dir / "bsdtar", ours = dir / "ours";
        // The method is called several times in one test, and files left from the call before
        // would spoil the comparison. The bsdtar folder is made again because the command runs
        // inside it.
        fs::remove_all(out);
        fs::remove_all(ours);
        fs::create_directories(out);
        EXPECT_EQ(Shell(out, "bsdtar -xf " + archive.string()), 0);
        QM_EXPECT_SAME_TREE(Tree(out), Tree(expected));
        TUnLha reader;
        // Without this the reader makes no folder for a folder entry, and an empty folder such as
        // "hollow" would be absent from the tree.
        reader.CreateStoredDirs = true;
        const ReaderRun run = RunReader(reader, archive, ours);
        EXPECT_TRUE(run.AllPassed());
        QM_EXPECT_SAME_TREE(Tree(ours), Tree(expected));
    }

    // Members are initialised in the order they are declared, so dir has to stay before src, which
    // is built from it.
    testing::TempDir dir;
    const fs::path src = dir / "src";
};

// Every method, with an empty folder stored as a folder entry.
TEST_F(LhaWriterTest, EveryMethodPassesThePeers) {
    QM_REQUIRE_TOOL("lhasa");
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("7zz");
    QM_REQUIRE_TOOL("bsdtar");
    for (const TCompressMethod method : {cmStore, cmFrozen5, cmFrozen6}) {
        SCOPED_TRACE(method);
        const fs::path archive = dir / ("m" + std::to_string(method) + ".lzh");
        fs::create_directories(src / "hollow");
        TLha writer;
        writer.SetCompressMethod(method);
        // Lets the empty folder "hollow" in as an entry of its own; "sub" holds files and gets
        // none.
        writer.StoreEmptySubDirs = true;
        const WriterRun run = RunWriter(writer, archive, src, {"*"});
        // Five files from SetUp and the entry for "hollow" make 6.
        EXPECT_EQ(run.result, 6);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(run.written.size(), 6u);
        ExpectPeersRead(archive, src);
    }
}

// Adding to, deleting from and renaming in jlha archives of every level.
TEST_F(LhaWriterTest, UpdatesJlhaArchivesOfEveryLevel) {
    QM_REQUIRE_TOOL("lhasa");
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("7zz");
    QM_REQUIRE_TOOL("bsdtar");
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        const fs::path archive = dir / (std::string("j") + level + ".lzh");
        ASSERT_EQ(Shell(src, std::string("jlha c") + level + " " + archive.string() +
                                 " a.txt sub one empty"),
                  0);
        // The old "one" is renamed into a folder; the new one takes its place.
        const fs::path next = dir / (std::string("next") + level);
        fs::create_directories(next);
        // Same name as an entry of the archive but other content, so the add runs into a
        // duplicate.
        testing::WriteFile(next / "one", "new one");
        testing::WriteFile(next / "added.txt", Words(5000, 3));
        TLha adder;
        adder.SetCompressMethod(cmFrozen5);
        // Refusing the replacement leads on to OnRenameDupeFile, whose answer becomes the name of
        // the old entry. Both callbacks are needed to keep the old and the new "one" side by side.
        adder.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                                 TDateTime, std::int64_t, std::int64_t, int, int, bool& replace) {
            replace = false;
        };
        adder.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string& answer,
                                    bool& rename) {
            answer = "moved/one-before";
            rename = true;
        };
        const WriterRun add = RunWriter(adder, archive, next, {"one", "added.txt"});
        // The new "one" and added.txt are counted; the renamed old entry is not.
        EXPECT_EQ(add.result, 2);
        EXPECT_TRUE(add.errors.empty());
        const fs::path expected = dir / (std::string("expected") + level);
        // The expected tree follows the same steps on disk: the source, the old "one" under its
        // new name, then the two files added.
        fs::copy(src, expected, fs::copy_options::recursive);
        fs::create_directories(expected / "moved");
        fs::copy_file(src / "one", expected / "moved/one-before");
        testing::WriteFile(expected / "one", "new one");
        testing::WriteFile(expected / "added.txt", Words(5000, 3));
        ExpectPeersRead(archive, expected);

        TLha deleter;
        const WriterRun del = RunWriter(deleter, archive, src, {"sub/*", "sub/"}, swDelete);
        EXPECT_TRUE(del.errors.empty());
        EXPECT_EQ(del.result, 3); // the folder and its two files
        fs::remove_all(expected / "sub");
        ExpectPeersRead(archive, expected);
    }
}

// A renamed entry keeps no UTF-16 name header, which readers would take first.
TEST_F(LhaWriterTest, RenamedEntryLosesItsUtf16Name) {
    // The code-page name is _.txt and the UTF-16 header says ä.txt, so the file added below
    // collides with this entry by its UTF-16 name alone.
    const fs::path archive = testing::MakeFixture(
        "QM_LHA_MAKE", dir / "u.lzh",
        {testing::FixtureEntry("_.txt", "old", ",\"level\":2,\"utf16_name\":\"ä.txt\"")});
    const fs::path next = dir / "next";
    fs::create_directories(next);
    testing::WriteFile(next / "ä.txt", "new");
    TLha adder;
    adder.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                             TDateTime, std::int64_t, std::int64_t, int, int,
                             bool& replace) { replace = false; };
    adder.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string& answer,
                                bool& rename) {
        answer = "ä-before.txt";
        rename = true;
    };
    EXPECT_EQ(RunWriter(adder, archive, next, {"ä.txt"}).result, 1);
    TUnLha reader;
    RunReader(reader, archive, dir / "out");
    // Had the old header stayed, "old" would still be read as ä.txt and clash with the new entry.
    EXPECT_EQ(Tree(dir / "out"),
              (std::map<std::string, std::string>{{"ä-before.txt", "old"}, {"ä.txt", "new"}}));
}

// A level-0 header holds names of up to 233 bytes; a longer name is refused alone.
TEST_F(LhaWriterTest, LongNames) {
    const fs::path names = dir / "names";
    fs::create_directories(names / std::string(100, 'd'));
    // 100 + 1 + 132 = 233 bytes. With the 22 fixed bytes that makes 255, the most a header size of
    // one byte can hold; the other file's name is one byte longer.
    const std::string fits = std::string(100, 'd') + "/" + std::string(132, 'f');
    testing::WriteFile(names / fits, "fits");
    testing::WriteFile(names / (std::string(100, 'd') + "/" + std::string(133, 'g')), "long");
    TLha writer;
    const WriterRun run = RunWriter(writer, dir / "n.lzh", names, {"*"});
    // One error for the long name, while the file that fits is written in the same run.
    EXPECT_EQ(run.errors, std::vector<int>{msgInvalidFileName});
    EXPECT_EQ(run.written, std::vector<std::string>{fits});
    TUnLha reader;
    const ReaderRun read = RunReader(reader, dir / "n.lzh", dir / "out");
    EXPECT_TRUE(read.AllPassed());
    EXPECT_EQ(testing::ReadFile(dir / "out" / fits), "fits");
}

// Deleting every entry leaves an archive of 0 bytes; a file of 0 bytes is a header
// only, stored with CRC 0.
TEST_F(LhaWriterTest, EmptyFilesAndArchives) {
    TLha writer;
    RunWriter(writer, dir / "e.lzh", src, {"empty"});
    TLhaHeader h;
    int error = 0;
    TFileStream32 stream(dir / "e.lzh", error, fmOpenRead);
    ASSERT_EQ(LhaParseHeader(StreamReadAt(stream), 0, h), LhaRead::Ok);
    EXPECT_EQ(h.MethodId, "-lh0-");
    EXPECT_EQ(h.PackedSize, 0u);
    EXPECT_EQ(h.FileCrc, 0);
    // The walk's next position is where the single end byte lies, so the file is one byte longer.
    EXPECT_EQ(h.NextPos + 1, stream.GetSize()); // and the end byte
    TLha deleter;
    RunWriter(deleter, dir / "e.lzh", src, {"*"}, swDelete);
    EXPECT_EQ(fs::file_size(dir / "e.lzh"), 0u);
}

// An archive cut inside an entry, or with a header that cannot be read, is not
// rewritten: the run ends with 25350 and the file stays as it was.
TEST_F(LhaWriterTest, DamagedArchivesStayAsTheyAre) {
    TLha writer;
    RunWriter(writer, dir / "d.lzh", src, {"a.txt", "one"});
    const std::string whole = testing::ReadFile(dir / "d.lzh");
    // The first copy ends after 100 bytes, short of the data its headers announce. The second has
    // a header size of \x10, which is 16 and below the least size of 22.
    for (const std::string& damaged : {whole.substr(0, 100), std::string(1, '\x10') + whole.substr(1)}) {
        testing::WriteFile(dir / "d.lzh", damaged);
        TLha adder;
        const WriterRun run = RunWriter(adder, dir / "d.lzh", src, {"empty"});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.errors, std::vector<int>{msgUpdateFailed});
        // Compared byte by byte, since a rewrite of the readable part would also lose data without
        // changing the result of 0.
        EXPECT_EQ(testing::ReadFile(dir / "d.lzh"), damaged);
    }
}

} // namespace
} // namespace qm
