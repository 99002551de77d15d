#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/bh/UnBh.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using testing::Words;
using testing::ReaderRun;
using testing::RunReader;
using testing::RunWriter;
using testing::Tree;
using testing::WriterRun;

// The headers of an archive, in order.
std::vector<TBhHeader> Headers(const fs::path& archive) {
    int error = 0;
    TFileStream32 stream(archive, error, fmOpenRead);
    std::vector<TBhHeader> out;
    TBhHeader h;
    for (std::int64_t pos = 0; BhReadHeader(StreamReadAt(stream), pos, h) == HeaderRead::Ok; pos = h.NextPos())
        out.push_back(h);
    return out;
}

class BhWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src / "sub");
        testing::WriteFile(src / "text.txt", Words(70000, 3));
        testing::WriteFile(src / "sub/noise.bin", Noise(20000, 4));
        testing::WriteFile(src / "one", "x");
        testing::WriteFile(src / "empty", "");
    }
    testing::TempDir dir;
    const fs::path src = dir / "src";
};

// Every method, plain and encrypted, compressible or not, read back with the right
// password; a wrong one skips the encrypted entries.
TEST_F(BhWriterTest, RoundTrips) {
    for (const TCompressMethod method : {cmDeflate, cmFuse}) {
        for (const std::string password : {"", "pw"}) {
            SCOPED_TRACE(std::to_string(method) + " " + password);
            const fs::path archive = dir / "t.bh";
            fs::remove(archive);
            TBlakHole writer;
            writer.SetCompressMethod(method);
            writer.Password = password;
            const WriterRun run = RunWriter(writer, archive, src, {"*"});
            EXPECT_EQ(run.result, 4);
            EXPECT_TRUE(run.errors.empty());
            // What the encoder cannot shrink is stored (with a fresh encryption header);
            // the base keeps deflate's stored blocks for all but small files.
            for (const TBhHeader& h : Headers(archive)) {
                const bool small = h.UnpackedSize < 2;
                const bool noise = h.FileName == "sub/noise.bin";
                const int expected = small || (noise && method == cmFuse) ? 0 : method == cmFuse ? 3 : 8;
                EXPECT_EQ(h.Method, expected) << h.FileName;
                EXPECT_EQ(h.Encrypted(), !password.empty() && h.UnpackedSize > 0) << h.FileName;
                if (expected == 0) {
                    EXPECT_EQ(h.PackedSize, h.UnpackedSize + (h.Encrypted() ? 12u : 0u)) << h.FileName;
                }
            }
            TUnBh reader;
            reader.Passwords = {password.empty() ? "unused" : password};
            const fs::path out = dir / "out";
            fs::remove_all(out);
            const ReaderRun read = RunReader(reader, archive, out);
            EXPECT_TRUE(read.AllPassed());
            QM_EXPECT_SAME_TREE(Tree(out), Tree(src));
            if (password.empty()) continue;
            TUnBh wrong;
            wrong.Passwords = {"wrong"};
            const ReaderRun refused = RunReader(wrong, archive, dir / "wrong");
            // Only the empty file, which is not encrypted, comes out whole: the check byte
            // refuses a wrong password, or, when it matches by chance (1 in 256), the CRC.
            const std::vector<bool> passes = refused.Passes();
            EXPECT_EQ(std::count(passes.begin(), passes.end(), true), 1);
            fs::remove_all(dir / "wrong");
        }
    }
}

// A fused stream is LZH data any -lh6- reader decodes.
TEST_F(BhWriterTest, FusedDataIsLh6) {
    QM_REQUIRE_TOOL("lhasa");
    TBlakHole writer;
    writer.SetCompressMethod(cmFuse);
    RunWriter(writer, dir / "f.bh", src, {"text.txt"});
    const std::vector<TBhHeader> headers = Headers(dir / "f.bh");
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(headers[0].Method, 3);
    testing::WriteFile(dir / "fused", testing::ReadFile(dir / "f.bh").substr(headers[0].DataPos(), headers[0].PackedSize));
    testing::MakeFixture("QM_LHA_MAKE", dir / "f.lzh",
                         {"{\"name\":\"text.txt\",\"file\":" + testing::JsonText((src / "text.txt").string()) +
                          ",\"packed\":" + testing::JsonText((dir / "fused").string()) + ",\"method\":\"-lh6-\"}"});
    EXPECT_EQ(testing::Shell(dir.path(), "lhasa t " + (dir / "f.lzh").string()), 0);
}

// Renaming keeps the entry's data; deleting leaves the rest readable.
TEST_F(BhWriterTest, RenameAndDelete) {
    TBlakHole writer;
    writer.Password = "pw";
    RunWriter(writer, dir / "r.bh", src, {"*"});
    const fs::path next = dir / "next";
    fs::create_directories(next);
    testing::WriteFile(next / "one", "a new one");
    TBlakHole adder;
    adder.SetCompressMethod(cmFuse);
    adder.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime, TDateTime,
                             std::int64_t, std::int64_t, int, int, bool& replace) { replace = false; };
    adder.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string& answer, bool& rename) {
        answer = "a much longer folder name/one-before";
        rename = true;
    };
    EXPECT_EQ(RunWriter(adder, dir / "r.bh", next, {"one"}).result, 1);
    TBlakHole deleter;
    EXPECT_EQ(RunWriter(deleter, dir / "r.bh", src, {"sub/*"}, swDelete).result, 1);
    TUnBh reader;
    reader.Passwords = {"pw"};
    const ReaderRun read = RunReader(reader, dir / "r.bh", dir / "out");
    EXPECT_TRUE(read.AllPassed());
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{
                                     {"a much longer folder name", "<dir>"},
                                     {"a much longer folder name/one-before", "x"},
                                     {"empty", ""},
                                     {"one", "a new one"},
                                     {"text.txt", Words(70000, 3)}}));
}

// An archive cut inside an entry is not rewritten: the run ends with 25350 and the
// file stays as it was.
TEST_F(BhWriterTest, CutArchivesStayAsTheyAre) {
    TBlakHole writer;
    RunWriter(writer, dir / "c.bh", src, {"text.txt", "one"});
    const std::string cut = testing::ReadFile(dir / "c.bh").substr(0, 60);
    testing::WriteFile(dir / "c.bh", cut);
    TBlakHole adder;
    const WriterRun run = RunWriter(adder, dir / "c.bh", src, {"empty"});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.errors, std::vector<int>{msgUpdateFailed});
    EXPECT_EQ(testing::ReadFile(dir / "c.bh"), cut);
}

} // namespace
} // namespace qm
