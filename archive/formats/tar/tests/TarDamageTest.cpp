// Tar archives made by the peers, damaged at test time, read by arctool and by GNU tar;
// members of every kind read as GNU tar reads them; and sparse members of each flavour
// restored as GNU tar restores them.
#include "archive/formats/tar/Octal.h"
#include "archive/formats/tar/tests/TarFixture.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::DamageVerdict;
using testing::TempDir;

// Runs a shell script with the given arguments as $0, $1...; true when it exits 0.
bool Script(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sh", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunCommand(argv).exitCode == 0;
}

// GNU tar's listing: its status and the entries that are not folders.
DamageVerdict GnuTarVerdict(const fs::path& archive) {
    return testing::PeerVerdict("tar -tf \"$0\"", archive, [](const std::string& line) {
        return !line.empty() && line.back() != '/' && line.rfind("tar:", 0) != 0;
    });
}

void ResealTar(std::string& bytes, std::size_t header) {
    std::memset(bytes.data() + header + 148, ' ', 8);
    IntToOctal(TarHeaderSum(reinterpret_cast<const std::uint8_t*>(bytes.data() + header)), 7, true,
               bytes.data() + header + 148);
}

class TarDamage : public ::testing::TestWithParam<const char*> {};

TEST_P(TarDamage, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("tar");
    TempDir dir;
    testing::WriteNoiseFiles(dir / "src" / "t", 6, 300);
    const fs::path archive = dir / "a.tar";
    ASSERT_TRUE(Script("tar --format=\"$0\" -cf \"$1\" -C \"$2\" t",
                       {GetParam(), archive.string(), (dir / "src").string()}));
    const std::vector<std::size_t> entries = testing::EntryOffsets(archive);
    ASSERT_EQ(entries.size(), 6u);
    // The entry's own header: past a pax record when there is one.
    std::vector<std::size_t> headers;
    const std::string bytes = testing::ReadFile(archive);
    for (const std::size_t at : entries)
        headers.push_back(bytes[at + 156] == 'x' ? at + 1024 : at);
    testing::DamageSpots spots;
    spots.flipAt = 20;          // inside the name
    spots.cutAt = 200;
    spots.sizeAt = 124 + 7;     // the size grows by a block
    spots.reseal = ResealTar;
    testing::CheckDamageTable(testing::DamageRows(bytes, headers, spots), entries.size(), dir.path(),
                              ".tar", GnuTarVerdict);
}

INSTANTIATE_TEST_SUITE_P(Formats, TarDamage, ::testing::Values("gnu", "posix"),
                         [](const auto& info) { return std::string(info.param); });

// The files below root as an extraction of ours must leave them: a regular file's
// bytes, a symbolic link's target, and no bytes for any other special file.
std::map<std::string, std::string> FilesAsExtracted(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); ++it) {
        const fs::file_status status = it->symlink_status();
        const std::string name = it->path().lexically_relative(root).string();
        if (fs::is_symlink(status))
            files[name] = fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            files[name] = testing::ReadFile(it->path());
        else if (!fs::is_directory(status))
            files[name] = "";
    }
    return files;
}

struct ArctoolRun {
    int status = 0;
    std::string output; // standard error joined
};

ArctoolRun Arctool(const std::vector<std::string>& args) {
    const char* arctool = std::getenv("QM_ARCTOOL");
    EXPECT_NE(arctool, nullptr);
    std::vector<std::string> argv = {"sh", "-c", "TZ=UTC0 \"$0\" \"$@\" 2>&1", arctool ? arctool : "false"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = testing::RunCommand(argv);
    return {result.exitCode, result.output};
}

// The rows of a listing, the total line left out.
std::size_t ListedRows(const std::string& output) {
    std::size_t rows = 0, start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        if (line.find('\t') != std::string::npos && line.rfind("total\t", 0) != 0) ++rows;
    }
    return rows;
}

struct MemberCase {
    const char* what;
    // A shell script run in a folder of its own that writes the archive to "$A"; or,
    // when empty, bytes are the archive.
    const char* script;
    std::string bytes;
    int status;          // of list, test and extract alike
    std::size_t entries; // rows listed
    const char* shown;   // in the listing and the test output (a message, a row)
};

// Members of every kind, made by GNU tar or by hand: list, test and extract agree on
// the status, the listing names every file the extraction writes, and the extraction
// holds the bytes of GNU tar's (a link's target for a symbolic link, nothing for a
// FIFO or a device).
TEST(TarMembers, ReadAsGnuTarReadsThem) {
    QM_REQUIRE_TOOL("tar");
    using testing::TarFixture;
    const std::string after = TarFixture().File("after", "after").Bytes();
    const std::string end(1024, '\0');
    // A header whose size field says size but that no data follows.
    const auto sizedHeader = [](const std::string& name, char type, std::size_t size) {
        std::string header = TarFixture().Record(name, type, "").Bytes();
        IntToOctal(size, 12, true, header.data() + 124);
        ResealTar(header, 0);
        return header;
    };
    std::string negative = TarFixture().File("old", "1960").Bytes();
    std::memset(negative.data() + 136, 0xFF, 12);
    const std::int64_t seconds = -315619200; // 1960-01-01
    for (int i = 0; i < 8; ++i)
        negative[136 + 11 - i] = static_cast<char>(static_cast<std::uint64_t>(seconds) >> (8 * i) & 0xFF);
    ResealTar(negative, 0);
    const std::vector<MemberCase> cases = {
        {"folder with a size and no data, then a hard link", "",
         TarFixture().File("ustar/regtype", "regular").Bytes() + sizedHeader("ustar/dirtype-with-size/", '5', 255) +
             TarFixture().Link("ustar/lnktype", '1', "ustar/regtype").Raw(after).Build(),
         0, 3, "ustar/lnktype\t7\t"},
        {"folder stored as a file named with a '/'", "",
         sizedHeader("dir/", '\0', 1) + TarFixture().File("dir/file", "in dir").Raw(after).Build(), 0, 2,
         "dir/file\t6\t"},
        {"hard link made by GNU tar", "echo data > hard.txt && ln hard.txt a.txt && tar -cf \"$A\" hard.txt a.txt",
         {}, 0, 2, "a.txt\t5\t"},
        {"symbolic links", "echo data > f && mkdir d && ln -s f s && ln -s ../f d/up && tar -cf \"$A\" f s d",
         {}, 0, 3, "d/up\t4\t"},
        {"hard link whose target is not in the archive", "", TarFixture().Link("a", '1', "gone").Raw(after).Build(),
         1, 2, "File not found: a (gone)"},
        {"continuation member read alone",
         "head -c 15000 /dev/urandom > file && echo small > small && "
         "tar -c -M -L 10 -f v1.tar -f \"$A\" file small",
         {}, 1, 1, "Broken multi-volume chain: file"},
        {"zero-size last member without end blocks", "", TarFixture().File("a", "a").File("z", "").Bytes(), 0, 2,
         "z\t0\t"},
        {"contiguous file", "", TarFixture().Record("c", '7', "contiguous").Raw(after).Build(), 0, 2, "c\t10\t"},
        {"devices and a FIFO", "",
         TarFixture().Record("chr", '3', "").Record("blk", '4', "").Record("fifo", '6', "").Raw(after).Build(), 0,
         4, "fifo\t0\t"},
        {"negative time in base 256", "", negative + end, 0, 1, "1960-01-01 00:00:00"},
        {"negative time in a pax header", "touch -d '1960-01-01 UTC' old && tar --format=posix -cf \"$A\" old",
         {}, 0, 1, "1960-01-01 00:00:00"},
        {"empty archive", "tar -cf \"$A\" -T /dev/null", {}, 0, 0, "total\t0\t"},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path archive = dir / "a.tar";
        if (*c.script) {
            fs::create_directories(dir / "src");
            ASSERT_TRUE(Script(std::string("cd \"$0\" && A=\"$1\" && ") + c.script,
                               {(dir / "src").string(), archive.string()}));
        } else {
            testing::WriteFile(archive, c.bytes);
        }
        const ArctoolRun listed = Arctool({"list", archive.string()});
        const ArctoolRun tested = Arctool({"test", archive.string()});
        const ArctoolRun extracted = Arctool({"extract", archive.string(), (dir / "ours").string()});
        EXPECT_EQ(listed.status, c.status) << listed.output;
        EXPECT_EQ(tested.status, c.status) << tested.output;
        EXPECT_EQ(extracted.status, c.status) << extracted.output;
        EXPECT_EQ(ListedRows(listed.output), c.entries) << listed.output;
        EXPECT_NE((listed.output + tested.output).find(c.shown), std::string::npos)
            << listed.output << tested.output;
        fs::create_directories(dir / "peer");
        Script("tar -xf \"$0\" -C \"$1\"", {archive.string(), (dir / "peer").string()});
        const auto ours = FilesAsExtracted(dir / "ours");
        QM_EXPECT_SAME_TREE(ours, FilesAsExtracted(dir / "peer"));
        if (c.status == 0) {
            EXPECT_EQ(ours.size(), c.entries);
        }
    }
}

// A file of size bytes, holes but for two runs of noise: a at 1 MiB and b at 3 MiB.
void MakeSparse(const fs::path& file, std::size_t a, std::size_t b, off_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string first = testing::Noise(a, 1), second = testing::Noise(b, 2);
    ASSERT_EQ(::pwrite(fd, first.data(), a, 1 << 20), static_cast<ssize_t>(a));
    ASSERT_EQ(::pwrite(fd, second.data(), b, 3 << 20), static_cast<ssize_t>(b));
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A 3 MiB file of two runs and holes, the last one up to its end.
void MakeSparse(const fs::path& file) {
    MakeSparse(file, 5000, 100, (3 << 20) + 8192);
}

class TarSparse : public ::testing::TestWithParam<const char*> {};

TEST_P(TarSparse, RestoredAsGnuTarRestoresIt) {
    QM_REQUIRE_TOOL("tar");
    QM_REQUIRE_TOOL("bsdtar");
    TempDir dir;
    fs::create_directories(dir / "src" / "d");
    MakeSparse(dir / "src" / "d" / "sparse.bin");
    testing::WriteFile(dir / "src" / "d" / "after.txt", "after");
    const fs::path archive = dir / "a.tar";
    ASSERT_TRUE(Script(std::string("cd \"$0\" && ") + GetParam() + " \"$1\" d/sparse.bin d/after.txt",
                       {(dir / "src").string(), archive.string()}));
    fs::create_directories(dir / "peer");
    ASSERT_TRUE(Script("tar -xf \"$0\" -C \"$1\"", {archive.string(), (dir / "peer").string()}));
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    const auto extracted =
        testing::RunCommand({arctool, "extract", archive.string(), (dir / "ours").string()});
    EXPECT_EQ(extracted.exitCode, 0);
    const auto peer = testing::Tree(dir / "peer");
    const auto ours = testing::Tree(dir / "ours");
    EXPECT_EQ(peer.at("d/sparse.bin").size(), static_cast<std::size_t>((3 << 20) + 8192));
    QM_EXPECT_SAME_TREE(ours, peer);
    const auto listed = testing::RunCommand({arctool, "list", archive.string()});
    EXPECT_NE(listed.output.find("d/sparse.bin\t3153920\t"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("total\t2\t"), std::string::npos) << listed.output;
}

// A member of 5 GiB, all holes, and a 1-byte file: the listing's total holds their sum.
TEST(TarListing, TotalsHoldSizesPast4GiB) {
    QM_REQUIRE_TOOL("tar");
    TempDir dir;
    fs::create_directories(dir / "src");
    testing::WriteFile(dir / "src" / "big", "");
    ASSERT_EQ(::truncate((dir / "src" / "big").c_str(), off_t{5} << 30), 0);
    testing::WriteFile(dir / "src" / "one", "1");
    const fs::path archive = dir / "a.tar";
    ASSERT_TRUE(Script("cd \"$0\" && tar --sparse --format=gnu -cf \"$1\" big one",
                       {(dir / "src").string(), archive.string()}));
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    const auto listed = testing::RunCommand({arctool, "list", archive.string()});
    EXPECT_NE(listed.output.find("total\t2\t5368709121\t"), std::string::npos) << listed.output;
}

// A member describing a file of more than 1 GiB, nearly all holes: extracted and
// tested as GNU tar restores it, the holes left as holes, so the file takes about the
// disk the archive does.
TEST_P(TarSparse, BigHolesStayHoles) {
    QM_REQUIRE_TOOL("tar");
    QM_REQUIRE_TOOL("bsdtar");
    QM_REQUIRE_TOOL("cmp");
    TempDir dir;
    fs::create_directories(dir / "src");
    const fs::path big = dir / "src" / "big";
    const off_t realSize = (off_t{1} << 30) + (2 << 20);
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string a = testing::Noise(5000, 1), b = testing::Noise(100, 2);
        ASSERT_EQ(::pwrite(fd, a.data(), a.size(), 1 << 20), static_cast<ssize_t>(a.size()));
        ASSERT_EQ(::pwrite(fd, b.data(), b.size(), off_t{1} << 30), static_cast<ssize_t>(b.size()));
        ASSERT_EQ(::ftruncate(fd, realSize), 0);
        ::close(fd);
    }
    const fs::path archive = dir / "a.tar";
    ASSERT_TRUE(Script(std::string("cd \"$0\" && ") + GetParam() + " \"$1\" big",
                       {(dir / "src").string(), archive.string()}));
    fs::create_directories(dir / "peer");
    ASSERT_TRUE(Script("tar -xf \"$0\" -C \"$1\"", {archive.string(), (dir / "peer").string()}));
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    EXPECT_EQ(testing::RunCommand({arctool, "test", archive.string()}).exitCode, 0);
    EXPECT_EQ(testing::RunCommand({arctool, "extract", archive.string(), (dir / "ours").string()}).exitCode, 0);
    struct stat ours {};
    ASSERT_EQ(::stat((dir / "ours" / "big").c_str(), &ours), 0);
    EXPECT_EQ(ours.st_size, realSize);
    // st_blocks counts 512-byte units; a file system may give a run a few blocks more.
    EXPECT_LE(ours.st_blocks * 512, static_cast<blkcnt_t>(fs::file_size(archive)) + (1 << 20));
    EXPECT_TRUE(Script("cmp \"$0\" \"$1\"", {(dir / "ours" / "big").string(), (dir / "peer" / "big").string()}));
}

INSTANTIATE_TEST_SUITE_P(
    Flavours, TarSparse,
    ::testing::Values("tar --sparse --format=gnu -cf", "tar --sparse --format=oldgnu -cf",
                      "tar --sparse --format=posix --sparse-version=0.0 -cf",
                      "tar --sparse --format=posix --sparse-version=0.1 -cf",
                      "tar --sparse --format=posix -cf", "bsdtar --read-sparse -cf"),
    [](const auto& info) {
        std::string name = info.param;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A sparse map whose second run starts inside the first, or before it, is damage, and
// the listing, the test and the extraction all say so: none shows or passes the member.
TEST(TarSparseMap, OverlappingOrBackwardRunsFailAsDamaged) {
    QM_REQUIRE_TOOL("tar");
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    // Runs on page bounds, which every file system keeps as they are: 4 KiB at 1 MiB,
    // 12 KiB at 3 MiB. The second run moved to start inside the first, or before it,
    // in each case ending past the first's end.
    constexpr std::uint64_t kSecond = 3 << 20;
    struct Row {
        const char* flavour;
        const char* make;
    };
    const Row rows[] = {
        {"old GNU", "tar --sparse --format=gnu -cf"},
        {"pax 0.0", "tar --sparse --format=posix --sparse-version=0.0 -cf"},
        {"pax 0.1", "tar --sparse --format=posix --sparse-version=0.1 -cf"},
        {"pax 1.0", "tar --sparse --format=posix --sparse-version=1.0 -cf"},
    };
    for (const Row& row : rows)
        for (const std::uint64_t moved : {std::uint64_t{1050000}, std::uint64_t{1044480}}) {
            SCOPED_TRACE(std::string(row.flavour) + " second run at " + std::to_string(moved));
            TempDir dir;
            fs::create_directories(dir / "src");
            MakeSparse(dir / "src" / "sparse.bin", 4096, 12288, (3 << 20) + 20480);
            const fs::path archive = dir / "a.tar";
            ASSERT_TRUE(Script(std::string("cd \"$0\" && ") + row.make + " \"$1\" sparse.bin",
                               {(dir / "src").string(), archive.string()}));
            std::string bytes = testing::ReadFile(archive);
            if (bytes[156] == 'S') {
                // The second entry of the header's map: offset, then size, 12 octal
                // digits each.
                char* offset = bytes.data() + 386 + 24;
                ASSERT_EQ(OctalToInt(std::string_view(offset, 12)), kSecond);
                IntToOctal(moved, 12, true, offset);
                ResealTar(bytes, 0);
            } else {
                // Decimal in the pax record or the map before the data; same width.
                const std::size_t at = bytes.find(std::to_string(kSecond));
                ASSERT_NE(at, std::string::npos);
                bytes.replace(at, 7, std::to_string(moved));
            }
            testing::WriteFile(archive, bytes);
            const auto extracted = testing::RunCommand(
                {arctool, "extract", archive.string(), (dir / "ours").string()});
            EXPECT_NE(extracted.exitCode, 0);
            EXPECT_FALSE(fs::exists(dir / "ours" / "sparse.bin"));
            for (const char* command : {"list", "test"}) {
                const auto run = testing::RunCommand({arctool, command, archive.string()});
                EXPECT_NE(run.exitCode, 0) << command;
                EXPECT_EQ(run.output.find("sparse.bin"), std::string::npos) << command << ":\n"
                                                                            << run.output;
            }
        }
}

} // namespace
} // namespace qm
