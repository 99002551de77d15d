/*
 * Feeds the HA walk damaged and contradictory archives built in memory and checks that listing
 * still comes to an end. One test lists damaged copies of a small archive, the other compares
 * exact rows for entries whose sizes or names do not fit the file.
 */
#include "archive/formats/ha/tests/HaFixture.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::HaArchive;
using testing::HaEntry;

class HaHostileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(HaHostileTest, CutAndFlippedArchivesEnd) {
    testing::WriteFile(dir / "small.ha", HaArchive({{0x20, "p/", "a.txt", "hello", 5, 1},
                                                    {0x21, "", "b", "bb", 2, 2}}));
    testing::ListDamagedCopies(dir / "small.ha", dir.path());
}

// Sizes near 4 GiB would wrap a 32-bit position back into the file; the walk goes
// past the end instead and stops.
TEST_F(HaHostileTest, SizesThatWrapEndTheWalk) {
    const struct {
        const char* what;
        std::uint32_t packed;
        std::vector<std::string> rows;
    } rows[] = {
        {"all ones", 0xFFFFFFFF, {"a\t1\t4294967295"}},
        {"back to the first entry", 0xFFFFFFFF - 40, {"a\t1\t4294967255"}},
        {"name without end", 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string bytes =
            HaArchive({{0x20, "", "a", "x", 1, 0, row.packed}, {0x20, "", "b", "y", 1, 0}});
        // Header, fixed part, the path's zero and the letter "a" remain, but not the zero after
        // it, so the name has no end and no row is reported.
        if (row.packed == 0) bytes = bytes.substr(0, 4 + 17 + 2);
        testing::WriteFile(dir / "w.ha", bytes);
        TZipLister lister;
        const testing::ListerRun run = testing::RunLister(lister, dir / "w.ha");
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.rows, row.rows);
    }
}

} // namespace
} // namespace qm
