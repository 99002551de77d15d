// The gzip writer: target names, the member it writes, overwrite questions, moves and
// the targets it refuses.
#include "archive/formats/gzip/GZip.h"
#include "archive/formats/gzip/UnGZip.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"
#include "platform/Trash.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

class GZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Src());
        fs::create_directories(Out());
    }
    fs::path Src() const { return dir_ / "src"; }
    fs::path Out() const { return dir_ / "out"; }
    // Writes into Out() (or the source folder when sameFolder).
    testing::WriterReport Run(TGZip& gzip, std::vector<std::string> files, bool sameFolder = false) {
        gzip.DefaultDir = (sameFolder ? Src() : Out()).string() + "/";
        return testing::RunWriterIn(gzip, Out() / "x.gz", Src(), std::move(files), gzip.Switch);
    }
    testing::TempDir dir_;
};

TEST_F(GZipWriterTest, TargetNamesByExtension) {
    struct Case {
        TGZipExt ext;
        const char* source;
        bool sameFolder;
        const char* target;
    };
    for (const Case& c : {Case{exAppendGZ, "a.b.txt", false, "a.gz"}, Case{exUnderScore, "a.txt", false, "a.tx_"},
                          Case{exNone, "a.txt", false, "a.txt"}, Case{exNone, "c.txt", true, "c.gz"}}) {
        SCOPED_TRACE(c.source);
        WriteFile(Src() / c.source, "content");
        TGZip gzip;
        gzip.Extension = c.ext;
        const auto run = Run(gzip, {c.source}, c.sameFolder);
        EXPECT_EQ(run.result, 1);
        const fs::path target = (c.sameFolder ? Src() : Out()) / c.target;
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(run.ends, (std::vector<std::pair<std::string, bool>>{{c.target, true}}));
        EXPECT_TRUE(fs::exists(Src() / c.source)); // not moved
        fs::remove(Src() / c.source);
        fs::remove(target);
    }
}

// The member of an empty file: header with FNAME, an empty deflate stream, CRC 0 and
// size 0; the reader gives the file back under its name and checks it.
TEST_F(GZipWriterTest, MemberLayout) {
    WriteFile(Src() / "empty.txt", "");
    WriteFile(Src() / "data.bin", std::string(5000, 'd'));
    TGZip gzip;
    ASSERT_EQ(Run(gzip, {"empty.txt", "data.bin"}).result, 2);
    const std::string member = ReadFile(Out() / "empty.gz");
    ASSERT_GE(member.size(), 28u);
    EXPECT_EQ(member.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
    EXPECT_EQ(member.substr(8, 2), std::string("\0\0", 2));
    EXPECT_EQ(member.substr(10, 10), std::string("empty.txt\0", 10));
    EXPECT_EQ(member.substr(member.size() - 8), std::string(8, '\0'));
    for (const char* name : {"empty.gz", "data.gz"}) {
        TUnGZip reader;
        const auto read = testing::RunReader(reader, Out() / name, dir_ / "back");
        EXPECT_TRUE(read.AllPassed()) << name;
    }
    EXPECT_EQ(ReadFile(dir_ / "back" / "data.bin"), std::string(5000, 'd'));
    EXPECT_TRUE(fs::exists(dir_ / "back" / "empty.txt"));
}

// Targets that would overwrite the source or a gzip file of the same run: 25191, the
// source is kept and OnEnd says False.
TEST_F(GZipWriterTest, RefusedTargetsKeepTheSource) {
    WriteFile(Src() / "a.gz", "not yet gzipped");
    WriteFile(Src() / "b.txt", "one");
    WriteFile(Src() / "b.doc", "two");
    TGZip gzip;
    gzip.Switch = swMove;
    const auto run = Run(gzip, {"a.gz", "b.txt", "b.doc"}, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.errors, (std::vector<int>{msgSameInputOutput, msgSameInputOutput}));
    EXPECT_EQ(ReadFile(Src() / "a.gz"), "not yet gzipped");
    EXPECT_EQ(fs::exists(Src() / "b.txt") + fs::exists(Src() / "b.doc"), 1); // one moved
    EXPECT_TRUE(fs::exists(Src() / "b.gz"));
}

TEST_F(GZipWriterTest, OverwriteQuestions) {
    WriteFile(Src() / "f.txt", "fresh");
    WriteFile(Out() / "f.gz", "old");
    {
        TGZip gzip; // no OnFileExists: the run ends
        const auto run = Run(gzip, {"f.txt"});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.errors, std::vector<int>{msgRequiredEventNotAssigned});
        EXPECT_EQ(ReadFile(Out() / "f.gz"), "old");
    }
    for (TOverwriteMode answer : {omSkip, omOverwrite}) {
        TGZip gzip;
        gzip.OnFileExists = [&](TZipCommon&, const std::string&, TDateTime, TOverwriteMode& mode) {
            mode = answer;
        };
        const auto run = Run(gzip, {"f.txt"});
        EXPECT_EQ(run.result, answer == omOverwrite ? 1 : 0);
        EXPECT_EQ(run.ends, (std::vector<std::pair<std::string, bool>>{{"f.gz", answer == omOverwrite}}));
        EXPECT_EQ(ReadFile(Out() / "f.gz") == "old", answer == omSkip);
    }
    WriteFile(Out() / "f.gz", "old");
    TGZip quiet;
    quiet.ConfirmOverwrites = false;
    EXPECT_EQ(Run(quiet, {"f.txt"}).result, 1);
    EXPECT_NE(ReadFile(Out() / "f.gz"), "old");
    // Nothing is left beside the targets.
    EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1);
}

// A gzip file that a new one replaces goes to the trash when deletions may be undone,
// once the new one is complete; a trash that refuses it keeps it in place.
TEST_F(GZipWriterTest, AReplacedGzipFileGoesToTheTrash) {
    struct RecordingTrash : platform::Trash {
        bool MoveToTrash(const std::string& fileName) override {
            moved.push_back({fileName, ReadFile(fileName)});
            return refuse ? false : fs::remove(fileName);
        }
        std::vector<std::pair<std::string, std::string>> moved;
        bool refuse = false;
    };
    struct Row {
        TDeleteOptions options;
        bool refuse;
    };
    WriteFile(Src() / "f.txt", "fresh");
    for (const Row row : {Row{doAllowUndo, false}, Row{doAllowUndo, true}, Row{doFinal, false}}) {
        SCOPED_TRACE(::testing::Message() << row.options << " " << row.refuse);
        WriteFile(Out() / "f.gz", "old");
        RecordingTrash trash;
        trash.refuse = row.refuse;
        platform::InstalledTrash() = &trash;
        TGZip gzip;
        gzip.ConfirmOverwrites = false;
        gzip.DeleteOptions = row.options;
        const auto run = Run(gzip, {"f.txt"});
        platform::InstalledTrash() = nullptr;
        using Moved = std::vector<std::pair<std::string, std::string>>;
        const Moved expected = row.options == doAllowUndo ? Moved{{(Out() / "f.gz").string(), "old"}}
                                                          : Moved{};
        EXPECT_EQ(trash.moved, expected);
        EXPECT_EQ(run.result, row.refuse ? 0 : 1);
        EXPECT_EQ(ReadFile(Out() / "f.gz") == "old", row.refuse);
        EXPECT_EQ(std::distance(fs::directory_iterator(Out()), fs::directory_iterator()), 1);
    }
}

TEST_F(GZipWriterTest, DeleteIsUnsupported) {
    WriteFile(Src() / "f.txt", "x");
    TGZip gzip;
    gzip.Switch = swDelete;
    const auto run = Run(gzip, {"f.txt"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.errors, std::vector<int>{msgUnsupportedArchiveType});
}

} // namespace
} // namespace qm
