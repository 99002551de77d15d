// Tar archives made by the peers, damaged at test time, read by arctool and by GNU tar;
// and sparse members of each flavour restored as GNU tar restores them.
#include "archive/formats/tar/Octal.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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

// A sparse map whose second run starts inside the first, or before it, is damage: the
// extraction ends non-zero.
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
        }
}

} // namespace
} // namespace qm
