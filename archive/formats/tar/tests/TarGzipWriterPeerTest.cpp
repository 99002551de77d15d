// The tar and gzip writers against independent tools: what we write they list,
// extract and test; entries of their archives that we carry over stay byte for byte.
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/gzip/GZip.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// A missing tool fails the test instead of skipping it. The caller must return on false, since a
// helper cannot end the test that called it.
bool Peers(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!testing::HaveTool(tool)) {
            ADD_FAILURE() << "peer tool missing: " << tool;
            return false;
        }
    return true;
}

// Each entry's records (long-name and pax records included) by name.
std::map<std::string, std::string> Extents(const fs::path& archive) {
    const std::string data = ReadFile(archive);
    // Serves reads from the loaded bytes as from a file: a read across the end gives a short
    // count, and one outside the data gives 0.
    const ReadAtFn readAt = [&](std::int64_t at, void* buffer, std::size_t count) -> std::size_t {
        if (at < 0 || static_cast<std::size_t>(at) >= data.size()) return 0;
        const std::size_t n = std::min(count, data.size() - static_cast<std::size_t>(at));
        std::memcpy(buffer, data.data() + at, n);
        return n;
    };
    std::map<std::string, std::string> extents;
    std::int64_t at = 0;
    TarEntry entry;
    // The walk stops at the first result other than an entry, be it the end or damage, so callers
    // compare the number of entries to notice an early stop. If a name occurs twice, the later
    // entry replaces the earlier one in the map.
    while (ReadTarEntry(readAt, at, entry) == TarRead::Entry) {
        // The slice starts where the read started, not at the entry's own header, so the long-name
        // or pax records in front of it are compared too.
        extents[entry.Name] = data.substr(static_cast<std::size_t>(at),
                                          static_cast<std::size_t>(entry.Next() - at));
        at = entry.Next();
    }
    return extents;
}

class TarGzipWriterPeerTest : public ::testing::Test {
protected:
    // Makes seven files and one empty folder, the counts the tests below rely on. A file added
    // here changes the expected results of the writer runs and the number in the Python check.
    void SetUp() override {
        fs::create_directories(Src() / "sub" / "empty");
        std::uint32_t n = 0;
        // Sizes on both sides of a 512-byte block bound, where the padding after the data goes
        // from 511 zeros (size 1) to 1 (size 511), none (512) and 511 again (513).
        for (std::size_t size : {0, 1, 511, 512, 513}) {
            WriteFile(Src() / ("s" + std::to_string(n)), testing::MixedBytes(size, n + 1));
            ++n;
        }
        WriteFile(Src() / "sub" / "noise.bin", testing::NoiseBytes(100000));
        // A name of 100 characters fills the header's name field to its last byte, leaving no room
        // for a terminating zero.
        WriteFile(Src() / std::string(100, 'h'), "hundred");
    }
    // Runs before dir_ is destroyed. Entries can be removed from a folder only while it is
    // writable, and extracted folders may have come out read-only.
    void TearDown() override { testing::Shell(dir_.path(), "chmod -R u+w ."); }
    fs::path Src() const { return dir_ / "src"; }
    int Sh(const std::string& line) { return testing::Shell(dir_.path(), line); }
    testing::TempDir dir_;
};

TEST_F(TarGzipWriterPeerTest, PeersReadOurTar) {
    if (!Peers({"tar", "bsdtar", "python3"})) return;
    TTar tar;
    tar.StoreEmptySubDirs = true;
    // Eight is the seven files plus sub/empty, which counts because StoreEmptySubDirs is set.
    ASSERT_EQ(testing::RunWriterIn(tar, dir_ / "t.tar", Src(), {"*"}).result, 8);
    EXPECT_EQ(Sh("tar -tvf t.tar"), 0);
    // Reads every regular member to its end, so a wrong size or offset shows up here even if the
    // listing looked right.
    EXPECT_EQ(Sh("python3 -c \"import tarfile,sys; t=tarfile.open('t.tar'); "
                 "sys.exit(0 if len([t.extractfile(m).read() for m in t if m.isfile()]) == 7 else 1)\""),
              0);
    const auto source = testing::Tree(Src());
    for (const char* tool : {"tar", "bsdtar"}) {
        SCOPED_TRACE(tool);
        const std::string folder = std::string("x-") + tool;
        fs::create_directories(dir_ / folder);
        EXPECT_EQ(Sh(std::string(tool) + " -xf t.tar -C " + folder), 0);
        QM_EXPECT_SAME_TREE(testing::Tree(dir_ / folder), source);
    }
}

TEST_F(TarGzipWriterPeerTest, PeersTestOurGzipFiles) {
    if (!Peers({"tar", "gzip", "pigz", "7zz"})) return;
    TTar tar;
    tar.SetCompressMethod(cmTarGzip);
    // Seven here, not eight: StoreEmptySubDirs is left alone, and the empty folder is not counted.
    ASSERT_EQ(testing::RunWriterIn(tar, dir_ / "t.tgz", Src(), {"*"}).result, 7);
    TGZip gzip;
    gzip.DefaultDir = dir_.path().string() + "/";
    // The run is given x.gz, yet the file looked for below is noise.gz in DefaultDir, named after
    // the source file.
    ASSERT_EQ(testing::RunWriterIn(gzip, dir_ / "x.gz", Src() / "sub", {"noise.bin"}).result, 1);
    for (const char* file : {"t.tgz", "noise.gz"}) {
        SCOPED_TRACE(file);
        for (const char* test : {"gzip -t ", "pigz -t ", "7zz t "})
            EXPECT_EQ(Sh(test + std::string(file)), 0) << test;
    }
    EXPECT_EQ(Sh("tar -tzf t.tgz"), 0);
    // gzip -dN restores the stored names: the tar's own and the file's.
    ASSERT_EQ(Sh("mkdir n && cp t.tgz noise.gz n && cd n && gzip -dN t.tgz noise.gz"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "n" / "t.tar"));
    // This name proves that the stored one was used: going by the suffix alone, gzip would turn
    // noise.gz into noise.
    EXPECT_EQ(ReadFile(dir_ / "n" / "noise.bin"), testing::NoiseBytes(100000));
}

// Adding to and deleting from archives with long-name and pax records keeps every other
// entry's records as they were.
TEST_F(TarGzipWriterPeerTest, OtherEntriesOfPeerArchivesStayIntact) {
    if (!Peers({"tar"})) return;
    // Together with the slash these make a path of 171 characters, too long for the 100-byte name
    // field, so tar has to write extra name records.
    const std::string longDir(80, 'd'), longFile(90, 'f');
    fs::create_directories(dir_ / "in" / longDir);
    WriteFile(dir_ / "in" / longDir / longFile, "long");
    WriteFile(dir_ / "in" / "short", "short");
    WriteFile(dir_ / "in" / std::string(250, 'w'), "wide");
    for (const char* format : {"gnu", "pax"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string(format) + ".tar";
        ASSERT_EQ(Sh("cd in && tar --format=" + std::string(format) + " -cf ../" + name + " *"), 0);
        auto before = Extents(dir_ / name);
        // The long folder, the file in it, the short file and the wide one.
        ASSERT_EQ(before.size(), 4u);
        TTar add;
        ASSERT_EQ(testing::RunWriterIn(add, dir_ / name, Src(), {"s1"}).result, 1);
        auto after = Extents(dir_ / name);
        EXPECT_EQ(after.count("s1"), 1u);
        // With the added entry taken out, the maps must match byte for byte, headers and name
        // records included.
        after.erase("s1");
        EXPECT_EQ(after, before);
        TTar del;
        ASSERT_EQ(testing::RunWriterIn(del, dir_ / name, Src(), {"short"}, swDelete).result, 1);
        before.erase("short");
        after = Extents(dir_ / name);
        // s1 is still in the archive from the first step, but before was read earlier and lacks
        // it.
        after.erase("s1");
        EXPECT_EQ(after, before);
        EXPECT_EQ(Sh("mkdir -p x && tar -xf " + name + " -C x"), 0);
        EXPECT_EQ(ReadFile(dir_ / "x" / longDir / longFile), "long");
        // Without this the pax round would find the long file left by the gnu round and could pass
        // without extracting it.
        fs::remove_all(dir_ / "x");
    }
}

} // namespace
} // namespace qm
