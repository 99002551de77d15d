#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/gzip/UnGZip.h"
#include "archive/formats/tar/tests/TarTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <random>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::TempDir;
using testing::Tree;

std::string Sample() {
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
    return text;
}

// Bytes that do not shrink.
std::string Noise(std::size_t size) {
    std::mt19937 generator(5);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(generator());
    return out;
}

std::string MemberScript() {
    return std::string(std::getenv("QM_SOURCE_DIR")) +
           "/archive/formats/gzip/tests/gzip_member.py";
}

// What the listing shows of the archive's one entry: its name.
std::vector<std::string> Listed(const fs::path& archive) {
    RegisterArchiveFormats();
    TZipLister lister;
    std::vector<std::string> names;
    lister.FileSpec = {"*"};
    lister.OnRead = [&names](TZipCommon& c, std::int64_t, int) { names.push_back(c.Entry.FileName); };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return names;
}

// The unpacked sizes the listing shows.
std::vector<std::int64_t> ListedSizes(const fs::path& archive) {
    RegisterArchiveFormats();
    TZipLister lister;
    std::vector<std::int64_t> sizes;
    lister.FileSpec = {"*"};
    lister.OnRead = [&sizes](TZipCommon& c, std::int64_t, int) { sizes.push_back(c.Entry.UnpackedSize); };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return sizes;
}

struct PeerCase {
    const char* name;
    const char* create; // shell command run in the folder of "data.txt"; writes $A
    const char* archive;
    std::string extracted; // the name the reader gives the file
};

class GzipPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(GzipPeer, DecodesWhatThePeerWrote) {
    const PeerCase& c = GetParam();
    for (const char* tool : {"gzip", "pigz", "compress", "python3"})
        QM_REQUIRE_TOOL(tool);
    TempDir dir;
    const std::string sample = Sample();
    testing::WriteFile(dir / "data.txt", sample);
    const fs::path archive = dir / c.archive;
    ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && A=" + Quoted(archive) + " M=" + Quoted(MemberScript()) +
                      " && " + c.create));
    TUnGZip reader;
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{{c.extracted, sample}}));
    EXPECT_EQ(Listed(archive), std::vector<std::string>{c.extracted});
    TUnGZip tester;
    EXPECT_TRUE(RunReader(tester, archive, {}).AllPassed());
}

#define GZ(level) PeerCase{"gzip" #level, "gzip -" #level " -c data.txt > \"$A\"", "d.gz", "data.txt"}
#define LZW(bits)                                                                                 \
    PeerCase{"compress" #bits, "compress -b" #bits " -c data.txt > \"$A\"", "data.txt.Z", "data.txt"}
INSTANTIATE_TEST_SUITE_P(
    Members, GzipPeer,
    ::testing::Values(
        GZ(1), GZ(2), GZ(3), GZ(4), GZ(5), GZ(6), GZ(7), GZ(8), GZ(9),
        PeerCase{"noname", "gzip -n -c data.txt > \"$A\"", "data.txt.gz", "data.txt"},
        PeerCase{"pigz11", "pigz -11 -c data.txt > \"$A\"", "p.gz", "data.txt"},
        PeerCase{"pigzComment", "pigz -C remark -c data.txt > \"$A\"", "p.gz", "data.txt"},
        PeerCase{"concatenated",
                 "head -c 100000 data.txt | gzip > \"$A\" && tail -c +100001 data.txt | gzip >> "
                 "\"$A\"",
                 "joined.gz", "joined"},
        PeerCase{"extra", "python3 \"$M\" \"$A\" data.txt --name data.txt --extra 6", "x.gz",
                 "data.txt"},
        PeerCase{"headerCrc", "python3 \"$M\" \"$A\" data.txt --name data.txt --hcrc", "x.gz",
                 "data.txt"},
        PeerCase{"comment", "python3 \"$M\" \"$A\" data.txt --name data.txt --comment hi", "x.gz",
                 "data.txt"},
        PeerCase{"text", "python3 \"$M\" \"$A\" data.txt --name notes --text", "x.gz", "notes.txt"},
        PeerCase{"tgz", "python3 \"$M\" \"$A\" data.txt --name backup.tgz", "x.gz", "backup.tar"},
        PeerCase{"pathName", "python3 \"$M\" \"$A\" data.txt --name ../../evil", "x.gz", "evil"},
        PeerCase{"absoluteName", "python3 \"$M\" \"$A\" data.txt --name /etc/passwd", "x.gz",
                 "passwd"},
        PeerCase{"nestedName", "python3 \"$M\" \"$A\" data.txt --name a/b/c", "x.gz", "c"},
        PeerCase{"longName",
                 "python3 \"$M\" \"$A\" data.txt --name $(printf 'n%.0s' $(seq 300))", "x.gz",
                 std::string(255, 'n')},
        // compress -b9 output is not read back by compress or gzip either.
        LZW(10), LZW(11), LZW(12), LZW(13), LZW(14), LZW(15), LZW(16)),
    [](const auto& info) { return std::string(info.param.name); });

// Output of several MiB: strings are copied from earlier output across the decoder's
// block turnovers, and the noise in the middle makes compress clear its table.
TEST(GzipReader, LongZFileDecodesWhole) {
    QM_REQUIRE_TOOL("compress");
    std::string data;
    std::mt19937 generator(24);
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 40000; ++i)
            data += "row " + std::to_string(generator() % 5000) + " of part " +
                    std::to_string(part) + "\n";
        for (int i = 0; i < 200000; ++i)
            data += static_cast<char>(generator());
    }
    TempDir dir;
    testing::WriteFile(dir / "data.txt", data);
    for (const char* bits : {"12", "16"}) {
        SCOPED_TRACE(bits);
        const fs::path out = dir / (std::string("out") + bits);
        ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && compress -b" + bits +
                          " -c data.txt > data.txt.Z"));
        TUnGZip reader;
        const ReaderRun run = RunReader(reader, dir / "data.txt.Z", out);
        EXPECT_TRUE(run.AllPassed());
        EXPECT_TRUE(Tree(out) == (std::map<std::string, std::string>{{"data.txt", data}}));
    }
}

TEST(GzipReader, DamagedDataFailsItsCheck) {
    TempDir dir;
    testing::WriteFile(dir / "data.txt", Sample());
    ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && gzip -c data.txt > a.gz && compress -c " +
                      "data.txt > a.Z"));
    for (const char* name : {"a.gz", "a.Z"}) {
        std::string bytes = testing::ReadFile(dir / name);
        bytes[bytes.size() / 2] ^= 0x55;
        testing::WriteFile(dir / name, bytes);
        TUnGZip reader;
        const ReaderRun run = RunReader(reader, dir / name, {});
        ASSERT_EQ(run.ends.size(), 1u) << name;
        EXPECT_FALSE(run.ends[0].second) << name;
    }
}

// A .Z file of a few bytes is an archive like a longer one, in the listing too.
TEST(GzipReader, ShortZFiles) {
    QM_REQUIRE_TOOL("compress");
    TempDir dir;
    for (const std::string& text : {std::string(), std::string("a"), std::string("hello")}) {
        testing::WriteFile(dir / "data.txt", text);
        ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && compress -f -c data.txt > data.txt.Z"));
        ASSERT_LT(fs::file_size(dir / "data.txt.Z"), 20u);
        TUnGZip reader;
        const fs::path out = dir / ("out" + std::to_string(text.size()));
        const ReaderRun run = RunReader(reader, dir / "data.txt.Z", out);
        EXPECT_TRUE(run.AllPassed()) << text;
        EXPECT_TRUE(Tree(out) == (std::map<std::string, std::string>{{"data.txt", text}})) << text;
        EXPECT_EQ(Listed(dir / "data.txt.Z"), std::vector<std::string>{"data.txt"}) << text;
    }
}

// compress -b9 output reads as compress and gzip read it: after 512 codes the width
// grows to 10 bits and the stream is corrupt there; nothing is left under its name.
TEST(GzipReader, NineBitZFilesFailAsThePeersFail) {
    QM_REQUIRE_TOOL("compress");
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    testing::WriteFile(dir / "data.txt", Sample());
    ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && compress -b9 -c data.txt > data.txt.Z"));
    EXPECT_FALSE(Shell("gzip -dc " + Quoted(dir / "data.txt.Z") + " > /dev/null 2>&1"));
    TUnGZip reader;
    const ReaderRun run = RunReader(reader, dir / "data.txt.Z", dir / "out");
    ASSERT_EQ(run.ends.size(), 1u);
    EXPECT_FALSE(run.ends[0].second);
    EXPECT_TRUE(Tree(dir / "out").empty());
}

// The listing shows the size the trailer stores, also where the data did not shrink.
TEST(GzipReader, ListsTheTrailersUnpackedSize) {
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""}, {"noise", Noise(5000)}, {"sample", Sample()}};
    for (const auto& [name, data] : cases) {
        testing::WriteFile(dir / name, data);
        ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && gzip -c " + name + " > " + name + ".gz"));
        EXPECT_EQ(ListedSizes(dir / (name + ".gz")),
                  std::vector<std::int64_t>{static_cast<std::int64_t>(data.size())})
            << name;
    }
}

// Bytes after the last member are not its trailer: the file reads as gzip reads it.
TEST(GzipReader, TrailingBytesAfterTheLastMember) {
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    testing::WriteFile(dir / "data.txt", Sample());
    ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && gzip -c data.txt > a.gz"));
    for (const std::string& tail : {std::string(1, '\0'), std::string(9, '\0'), std::string("trailing text")}) {
        testing::WriteFile(dir / "a.gz", testing::ReadFile(dir / "a.gz") + tail);
        TUnGZip reader;
        fs::remove_all(dir / "out");
        const ReaderRun run = RunReader(reader, dir / "a.gz", dir / "out");
        EXPECT_TRUE(run.AllPassed()) << tail.size();
        EXPECT_EQ(testing::ReadFile(dir / "out" / "data.txt"), Sample()) << tail.size();
    }
}

// The output is written on a thread of its own: a write that fails there is reported
// once and fails the entry, whether the decoder meets it at a later block or only at
// the end.
TEST(GzipReader, AFailedWriteIsReportedOnceAndFailsTheEntry) {
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    std::string text;
    while (text.size() < (2u << 20))
        text += Sample();
    const struct {
        const char* name;
        std::size_t size;  // of the data
        rlim_t limit;      // the largest file the run may write
    } cases[] = {
        {"met while blocks are still queued", text.size(), 300000},
        {"met at the end", 600000, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(dir / "data.txt", text.substr(0, c.size));
        ASSERT_TRUE(Shell("cd " + Quoted(dir.path()) + " && gzip -fk data.txt"));
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        TUnGZip reader;
        const ReaderRun run = RunReader(reader, dir / "data.txt.gz", dir / "out");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), int(msgErrorWritingFile)), 1);
        ASSERT_EQ(run.ends.size(), 1u);
        EXPECT_FALSE(run.ends[0].second);
    }
}

// A tar inside a gzip is written as the .tar and extracted with its folders by the tar
// reader, so that files of one name in two folders are both kept; in a test run the
// tar goes to TempDir and is tested there.
TEST(GzipReader, HandsANestedTarToTheTarReader) {
    QM_REQUIRE_TOOL("tar");
    TempDir dir;
    fs::create_directories(dir / "src" / "a");
    fs::create_directories(dir / "src" / "b");
    testing::WriteFile(dir / "src" / "a" / "x.txt", Sample());
    testing::WriteFile(dir / "src" / "b" / "x.txt", "two");
    ASSERT_TRUE(Shell("tar -czf " + Quoted(dir / "pack.tgz") + " -C " + Quoted(dir / "src") + " a b"));
    for (const bool test : {false, true}) {
        TUnGZip reader;
        std::vector<std::string> asked, changed, ended;
        reader.OnNestedTarFile = [&](TZipCommon&, const std::string& name, bool& doUnTar) {
            asked.push_back(name);
            doUnTar = true;
        };
        reader.OnChangeArchive = [&](TZipCommon&, const std::string& name, TArcType type) {
            if (type == atTar) changed.push_back(fs::path(name).filename().string());
        };
        reader.TUnBase::OnFileExists = [](TZipCommon&, const std::string&, std::string&,
                                          TOverwriteMode& mode) { mode = omOverwrite; };
        reader.SetTempDir((dir / "temp").string());
        fs::create_directories(dir / "temp");
        const ReaderRun run = RunReader(reader, dir / "pack.tgz", test ? fs::path() : dir / "out");
        EXPECT_EQ(asked, std::vector<std::string>{"pack.tar"});
        EXPECT_EQ(changed, std::vector<std::string>{"pack.tar"});
        EXPECT_TRUE(run.AllPassed());
        EXPECT_EQ(run.ends.size(), 4u); // the tar's entries; the .tar itself is not reported
        if (test) {
            EXPECT_TRUE(fs::exists(dir / "temp" / "pack.tar"));
        } else {
            const auto tree = Tree(dir / "out");
            EXPECT_EQ(tree.at("a/x.txt"), Sample());
            EXPECT_EQ(tree.at("b/x.txt"), "two");
            EXPECT_TRUE(tree.count("pack.tar"));
        }
    }
}

// The tar reader runs with the gzip reader's settings: extracted files take the date
// the reader is set to give, the tar's entries as well as the .tar.
TEST(GzipReader, ANestedTarTakesTheReadersSettings) {
    QM_REQUIRE_TOOL("tar");
    TempDir dir;
    fs::create_directories(dir / "src");
    testing::WriteFile(dir / "src" / "two.txt", "two");
    ASSERT_TRUE(Shell("touch -d 2001-02-03 " + Quoted(dir / "src" / "two.txt") + " && tar -czf " +
                      Quoted(dir / "pack.tgz") + " -C " + Quoted(dir / "src") + " two.txt"));
    TUnGZip reader;
    reader.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& doUnTar) { doUnTar = true; };
    reader.DateAttribute = daSysDate;
    const ReaderRun run = RunReader(reader, dir / "pack.tgz", dir / "out");
    ASSERT_TRUE(run.AllPassed());
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(dir / "out" / "two.txt");
    EXPECT_LT(age, std::chrono::hours(48));
}

} // namespace
} // namespace qm
