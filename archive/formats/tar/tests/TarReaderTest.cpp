#include "archive/formats/tar/Octal.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/tar/tests/TarFixture.h"
#include "archive/formats/tar/tests/TarTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::PaxRecord;
using testing::Quoted;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::TarFixture;
using testing::TempDir;
using testing::Tree;

// Names the listing reports, with '/' separators and without a leading "./".
std::vector<std::string> Listed(const fs::path& archive, bool showDirs = false) {
    RegisterArchiveFormats();
    TZipLister lister;
    std::vector<std::string> names;
    lister.FileSpec = {"*"};
    lister.ShowEmptyDirs = showDirs;
    lister.OnRead = [&names](TZipCommon& c, std::int64_t, int) {
        std::string name = c.Entry.FileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        names.push_back(name.rfind("./", 0) == 0 ? name.substr(2) : name);
    };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return names;
}

// A path of exactly length characters: a file name, or for more than 100 folders of
// at most 99 characters and a 99-character name, which every format but v7 can store.
std::string PathOfLength(size_t length, char fill) {
    if (length <= 100) return std::string(length, fill);
    const size_t folders = length - 100;
    if (folders < 100) return std::string(folders, fill) + "/" + std::string(99, fill);
    const size_t first = folders / 2;
    return std::string(first, fill) + "/" + std::string(folders - first - 1, fill) + "/" +
           std::string(99, fill);
}

// A tree with names of several lengths, sizes around the block size, an empty folder,
// a symbolic link, a hard link and a FIFO.
void MakeTree(const fs::path& root, bool full) {
    fs::create_directories(root / "empty");
    fs::create_directories(root / "sub");
    for (const size_t size : {0, 1, 511, 512, 513, 70000})
        testing::WriteFile(root / "sub" / ("s" + std::to_string(size)),
                           std::string(size, static_cast<char>('a' + size % 26)));
    std::vector<size_t> lengths = {30, 99};
    if (full) lengths.insert(lengths.end(), {100, 101, 150, 250});
    char fill = 'k';
    for (const size_t length : lengths) {
        const fs::path path = root / PathOfLength(length, fill++);
        fs::create_directories(path.parent_path());
        testing::WriteFile(path, "length " + std::to_string(length));
    }
    fs::create_symlink("sub/s1", root / "symlink");
    fs::create_hard_link(root / "sub" / "s1", root / "hardlink");
    if (full) Shell("mkfifo " + Quoted(root / "fifo"));
}

// Regular files of the peer's extraction, which ours must match byte for byte.
std::map<std::string, std::string> RegularFiles(const std::map<std::string, std::string>& tree) {
    std::map<std::string, std::string> files;
    for (const auto& [name, value] : tree)
        if (value != "<dir>" && value != "<link>" && value != "<other>") files[name] = value;
    return files;
}

// A header with raw bytes in its size field and a correct checksum.
std::string SizeField(const std::string& name, char type, const std::string& field,
                      const std::string& data) {
    std::string record = TarFixture().Record(name, type, data).Bytes();
    std::memcpy(record.data() + 124, field.data(), 12);
    std::memset(record.data() + 148, ' ', 8);
    IntToOctal(TarHeaderSum(reinterpret_cast<const std::uint8_t*>(record.data())), 7, true,
               record.data() + 148);
    return record;
}

// Records that are not entries of their own, and fields the peers read in their own
// way: what is listed and extracted, and whether the run reports damage.
TEST(TarReader, UnusualRecordsReadAsThePeersReadThem) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> listed;
        bool damaged;
    };
    const std::string after = TarFixture().File("after", "after").Bytes();
    const std::vector<Case> cases = {
        {"vendor ACL record", TarFixture().Record("acl", 'A', "user::rw-").File("f", "f").Build(),
         {"f"}, false},
        {"vendor extended header", TarFixture().Record("x", 'X', PaxRecord("path", "named")).File("f", "f").Build(),
         {"named"}, false},
        // A folder's size is ignored: data after its header is a damaged header.
        {"folder whose size field is not 0", TarFixture().Record("dir/", '5', "x").Raw(after).Build(),
         {"after"}, true},
        {"folder with a size and no data",
         SizeField("dir/", '5', "00000001750", "") + TarFixture().File("empty", "").Raw(after).Build(),
         {"empty", "after"}, false},
        // A folder as tars before POSIX stored it: a file header whose name ends in '/'.
        {"file header naming a folder",
         SizeField("old/", '\0', "00000000001", "") + TarFixture().File("old/empty", "").Raw(after).Build(),
         {"old/empty", "after"}, false},
        {"size field starting with NULs",
         SizeField("empty", '0', std::string("\0\0\0\0\0\0\0\0\0\0" "16", 12), "") + after +
             std::string(1024, '\0'),
         {"empty", "after"}, false},
        {"hard link with the size of its target",
         TarFixture().File("a", "aaa").Link("b", '1', "a").Bytes() + after + std::string(1024, '\0'),
         {"a", "b", "after"}, false},
        {"contiguous file", TarFixture().Record("c", '7', "c").Raw(after).Build(), {"c", "after"}, false},
        {"devices and a FIFO",
         TarFixture().Record("chr", '3', "").Record("blk", '4', "").Record("fifo", '6', "").Raw(after).Build(),
         {"chr", "blk", "fifo", "after"}, false},
        {"zero-size last member without end blocks", TarFixture().File("a", "a").File("z", "").Bytes(),
         {"a", "z"}, false},
        {"volume label alone", TarFixture().Record("LABEL", 'V', "").Build(), {}, false},
        {"8 MB pax record",
         TarFixture().Record("p", 'x', PaxRecord("comment", std::string(8 << 20, 'c')) + PaxRecord("path", "big-pax"))
             .File("f", "f").Build(),
         {"big-pax"}, false},
        {"pax header with a lying size",
         SizeField("p", 'x', "00000002000", PaxRecord("path", "lie")) + after + std::string(1024, '\0'),
         {}, true},
        {"global record running past the end",
         TarFixture().File("f", "f").Bytes() + SizeField("g", 'g', "77777777777", PaxRecord("comment", "x")),
         {"f"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFile(dir / "a.tar", c.bytes);
        EXPECT_EQ(Listed(dir / "a.tar"), c.listed);
        TUnTar reader;
        fs::remove_all(dir / "out");
        const ReaderRun run = RunReader(reader, dir / "a.tar", dir / "out");
        EXPECT_EQ(run.errors.empty(), !c.damaged);
        EXPECT_EQ(RegularFiles(Tree(dir / "out")).size(), c.listed.size());
    }
    // The NUL-led size is 0, and the next member is read after the header alone.
    testing::WriteFile(dir / "a.tar", cases[3].bytes);
    TUnTar reader;
    fs::remove_all(dir / "out");
    RunReader(reader, dir / "a.tar", dir / "out");
    EXPECT_EQ(Tree(dir / "out").at("empty"), "");
    EXPECT_EQ(Tree(dir / "out").at("after"), "after");
}

struct PeerCase {
    const char* name;
    const char* create; // shell command run in the source folder; $A is the archive
    bool full;          // names over 99 bytes and a FIFO, which v7 cannot store
};

class TarPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(TarPeer, ExtractsWhatThePeerExtracts) {
    QM_REQUIRE_TOOL("tar");
    QM_REQUIRE_TOOL("bsdtar");
    const PeerCase& c = GetParam();
    TempDir dir;
    MakeTree(dir / "src", c.full);
    const fs::path archive = dir / "a.tar";
    ASSERT_TRUE(Shell("A=" + Quoted(archive) + "; cd " + Quoted(dir / "src") + " && " + c.create));
    fs::create_directories(dir / "peer");
    ASSERT_TRUE(Shell("tar -xf " + Quoted(archive) + " -C " + Quoted(dir / "peer")));

    TUnTar reader;
    reader.CreateStoredDirs = true;
    const ReaderRun run = RunReader(reader, archive, dir / "ours");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_TRUE(run.errors.empty());
    const auto ours = Tree(dir / "ours");
    const auto peer = Tree(dir / "peer");
    const auto files = RegularFiles(peer);
    // Both names of the hard-linked file hold its data, whichever the archive stores
    // as the link.
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_EQ(ours.at(name), bytes) << name;
    }
    EXPECT_EQ(ours.count("empty"), 1u);
    // The symbolic link comes out as a file holding its target, the FIFO as an empty
    // file.
    ASSERT_TRUE(ours.count("symlink"));
    EXPECT_EQ(ours.at("symlink"), "sub/s1");
    if (c.full) {
        ASSERT_TRUE(ours.count("fifo"));
        EXPECT_EQ(ours.at("fifo"), "");
    }

    // The listing names every file the extraction wrote, and the test run passes every
    // entry.
    const auto listed = Listed(archive);
    const std::set<std::string> listedSet(listed.begin(), listed.end());
    for (const auto& [name, value] : RegularFiles(ours))
        EXPECT_TRUE(listedSet.count(name)) << name;
    EXPECT_EQ(listedSet.size(), RegularFiles(ours).size());
    TUnTar tester;
    EXPECT_TRUE(RunReader(tester, archive, {}).AllPassed());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TarPeer,
    ::testing::Values(PeerCase{"gnu", "tar --format=gnu -cf \"$A\" *", true},
                      PeerCase{"oldgnu", "tar --format=oldgnu -cf \"$A\" *", true},
                      PeerCase{"ustar", "tar --format=ustar -cf \"$A\" *", true},
                      PeerCase{"pax", "tar --format=pax -cf \"$A\" *", true},
                      PeerCase{"v7", "tar --format=v7 -cf \"$A\" *", false},
                      PeerCase{"bsdtar", "bsdtar -cf \"$A\" *", true},
                      PeerCase{"dot", "tar --format=gnu -cf \"$A\" .", true},
                      PeerCase{"label", "tar --format=gnu -V LABEL -cf \"$A\" *", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TarReader, ReadsRecordsBeforeAnEntry) {
    TempDir dir;
    const std::string longName = std::string(120, 'n') + "/" + std::string(130, 'm');
    TarFixture tar;
    tar.LongName(longName).File("cut-short", "from L");
    tar.PaxPath("pax/named.txt").File("ignored", "from pax");
    tar.Record("global", 'g', testing::PaxRecord("comment", "x"));
    tar.Record("linkname", 'K', std::string(200, 'k') + '\0');
    tar.File("after-k", "after K");
    tar.Record("name.txt", '0', "prefixed", std::string("ustar\0", 6), "pre/fix");
    tar.Record("gnu.txt", '0', "gnu magic", std::string("ustar  \0", 8), "not/used");
    testing::WriteFile(dir / "a.tar", tar.Build());
    TUnTar reader;
    const ReaderRun run = RunReader(reader, dir / "a.tar", dir / "out");
    EXPECT_TRUE(run.AllPassed());
    const auto tree = Tree(dir / "out");
    EXPECT_EQ(tree.at(longName), "from L");
    EXPECT_EQ(tree.at("pax/named.txt"), "from pax");
    EXPECT_EQ(tree.at("after-k"), "after K");
    EXPECT_EQ(tree.at("pre/fix/name.txt"), "prefixed");
    EXPECT_EQ(tree.at("gnu.txt"), "gnu magic");
    EXPECT_EQ(RegularFiles(tree).size(), 5u);
    EXPECT_EQ(Listed(dir / "a.tar"),
              (std::vector<std::string>{longName, "pax/named.txt", "after-k", "pre/fix/name.txt",
                                        "gnu.txt"}));
}

TEST(TarReader, TruncatedDataFailsItsCheck) {
    TempDir dir;
    TarFixture tar;
    tar.File("whole", "complete").File("cut", std::string(5000, 'c'));
    const std::string bytes = tar.Bytes();
    testing::WriteFile(dir / "a.tar", bytes.substr(0, bytes.size() - 3000));
    TUnTar reader;
    const ReaderRun run = RunReader(reader, dir / "a.tar", dir / "out");
    ASSERT_EQ(run.ends.size(), 2u);
    EXPECT_TRUE(run.ends[0].second);
    EXPECT_FALSE(run.ends[1].second);
    // The entry's data is cut, and so is the archive.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), 25236), 2);
}

TEST(TarReader, FolderEntriesNeedCreateStoredDirs) {
    TempDir dir;
    TarFixture tar;
    tar.Record("folder/", '5', "").File("x", "x");
    testing::WriteFile(dir / "a.tar", tar.Build());
    TUnTar plain;
    RunReader(plain, dir / "a.tar", dir / "plain");
    EXPECT_FALSE(fs::exists(dir / "plain" / "folder"));
    TUnTar stored;
    stored.CreateStoredDirs = true;
    RunReader(stored, dir / "a.tar", dir / "stored");
    EXPECT_TRUE(fs::is_directory(dir / "stored" / "folder"));
}

TEST(TarReader, LongRecordIsRefused) {
    TempDir dir;
    TarFixture tar;
    tar.File("first", "1").LongName(std::string(kTarMaxNameRecord, 'x')).File("second", "2");
    testing::WriteFile(dir / "a.tar", tar.Build());
    TUnTar reader;
    const ReaderRun run = RunReader(reader, dir / "a.tar", dir / "out");
    EXPECT_EQ(Tree(dir / "out").size(), 1u);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), 25110), 1);
    EXPECT_EQ(Listed(dir / "a.tar"), std::vector<std::string>{"first"});
}

// Names that climb out of the target, directly, through a long-name record or a pax
// path, through an entry stored as a link, or through a link planted in the target
// (which an entry of its own name replaces).
TEST(TarReader, NothingLandsOutsideTheTarget) {
    const std::vector<std::string> names = {"../x", "/abs", "a/../../x", "C:\\x", "C:/y",
                                            "../../../../../../tmp/evil"};
    TempDir dir;
    TarFixture tar;
    for (const std::string& name : names) {
        tar.File(name, "plain");
        tar.LongName(name).File("short", "long");
        tar.PaxPath(name).File("short", "pax");
    }
    tar.Record("link", '2', "").Raw("");
    tar.File("link/x", "through the link");
    tar.File("planted/x", "through the planted link");
    tar.File("planted", "over the planted link");
    testing::WriteFile(dir / "a.tar", tar.Build());
    fs::create_directories(dir / "target");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", dir / "target" / "planted");
    TUnTar reader;
    RunReader(reader, dir / "a.tar", dir / "target");
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    const auto top = Tree(dir.path());
    for (const auto& [name, value] : top)
        EXPECT_TRUE(name == "a.tar" || name.rfind("target", 0) == 0 || name == "outside") << name;
    EXPECT_FALSE(fs::exists("/tmp/evil"));
    const auto tree = Tree(dir / "target");
    EXPECT_EQ(tree.at("abs"), "pax"); // "/abs" three times, the pax record's last
    // The link itself replaced by the entry of its name, not written through.
    EXPECT_EQ(tree.at("planted"), "over the planted link");
}

} // namespace
} // namespace qm
