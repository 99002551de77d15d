/*
 * Feeds TUnArj and the lister archives that are cut, flipped or given impossible header sizes, and
 * checks that the runs end with the expected errors and verdicts. The arj tool makes the archives,
 * which are then patched and read back. Where a patch must get past the header's CRC, the header
 * is sealed again.
 */
#include "archive/formats/arj/UnArj.h"
#include "archive/formats/arj/tests/ArjReseal.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;

class ArjHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src");
        testing::WriteFile(dir / "src/a.txt", std::string(300, 'a') + "tail");
        testing::WriteFile(dir / "src/b.txt", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb b b b");
    }
    // A small archive of both files by arj with the given switches.
    fs::path Small(const std::string& name, const std::string& switches) {
        EXPECT_EQ(testing::Shell(dir / "src", "arj a -y " + switches + " ../" + name + " a.txt b.txt"),
                  0);
        return dir / name;
    }
    testing::TempDir dir;
};

TEST_F(ArjHostileTest, CutAndFlippedArchivesEnd) {
    QM_REQUIRE_TOOL("arj");
    // One archive for each way of decoding: the LZH decoder, the fastest method, and stored data
    // that is garbled.
    for (const char* switches : {"-m1", "-m4", "-m0 -gpw"})
        testing::TestDamagedCopies<TUnArj>(Small("small.arj", switches), dir.path());
}

// Header sizes past the format's maximum, and a fixed part that runs past the basic
// header, are refused with 25110; a size of 0 is the end marker.
TEST_F(ArjHostileTest, CraftedHeaderSizes) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Small("small.arj", "-m1");
    const std::string bytes = testing::ReadFile(archive);
    const std::size_t mainSize = std::uint8_t(bytes[2]) | (std::uint8_t(bytes[3]) << 8);
    // The first entry header follows the main one: 4 bytes of id and size, the basic header, then
    // 6 bytes for its CRC and an empty extended header. A size field of 2B 00 is 43, so the entry
    // starts at 53.
    const std::size_t first = 4 + mainSize + 6;
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
        bool refused;
    } rows[] = {
        {"basic header 2601", first + 2, testing::Le(2601, 2), true},
        {"basic header 65535", first + 2, testing::Le(65535, 2), true},
        {"fixed part past the header", first + 4, "\xFF", true},
        {"end marker", first + 2, testing::Le(0, 2), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path bad = testing::Patched(archive, dir / "bad.arj", row.offset, row.patch);
        TUnArj reader;
        const ReaderRun run = RunReader(reader, bad);
        // The patch sits in the first entry header, so the walk reaches neither file and gives no
        // verdict.
        EXPECT_TRUE(run.verdicts.empty());
        const std::vector<std::string> errors =
            row.refused ? std::vector<std::string>{"25110 bad.arj"} : std::vector<std::string>{};
        EXPECT_EQ(run.errors, errors);
        TZipLister lister;
        const testing::ListerRun listing = testing::RunLister(lister, bad);
        EXPECT_TRUE(listing.rows.empty());
        EXPECT_EQ(listing.errors, errors);
    }
}

TEST_F(ArjHostileTest, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("arj");
    testing::WriteNoiseFiles(dir / "src", 6, 700);
    ASSERT_EQ(testing::Shell(dir / "src", "arj a -y -m1 ../six.arj f1 f2 f3 f4 f5 f6"), 0);
    testing::DamageSpots spots;
    spots.flipAt = 12;  // the date
    spots.cutAt = 20;
    // The size is little endian from offset 16, so one more in its second byte is 256.
    spots.sizeAt = 17;  // the packed size grows by 256
    spots.reseal = testing::ResealArjHeader;
    // The lambda takes a line of arj's test output as a pass when it begins with Testing and
    // contains OK.
    testing::CheckArchiveDamage(dir / "six.arj", 6, spots, dir.path(), [](const fs::path& copy) {
        return testing::PeerVerdict("arj t -y \"$0\"", copy, [](const std::string& line) {
            return line.rfind("Testing ", 0) == 0 && line.find("OK") != std::string::npos;
        });
    });
}

} // namespace
} // namespace qm
