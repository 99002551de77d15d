#include "archive/formats/msgz/tests/MsGzFixture.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::MsGzArchive;
using testing::MsGzEntry;

class MsGzHostileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(MsGzHostileTest, CutAndFlippedArchivesEnd) {
    testing::WriteFile(dir / "small.cab",
                       MsGzArchive({"d"}, {{0, "a.txt", 10, 5, 0}, {0, "b", 2, 2, 0}}));
    testing::ListDamagedCopies(dir / "small.cab", dir.path());
}

// A length of 0 would read the same entry for ever; a folder record running off the
// file, and a name longer than the file, end the listing too.
TEST_F(MsGzHostileTest, CraftedRecordsEnd) {
    MsGzEntry stuck{0, "loop", 1, 1, 0};
    stuck.zeroLength = true;
    std::string unended = MsGzArchive({"folder"}, {});
    std::string longName = MsGzArchive({}, {{0, "n", 1, 1, 0}});
    longName[longName.size() - 2] = '\xFF';
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
    } rows[] = {
        {"entry length 0", MsGzArchive({}, {stuck, {0, "never", 1, 1, 0}}), {"loop\t1\t1"}},
        {"folder records without end", unended, {}},
        {"name past the end", longName, {"n\t1\t1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testing::WriteFile(dir / "bad.cab", row.bytes);
        TZipLister lister;
        const testing::ListerRun run = testing::RunLister(lister, dir / "bad.cab");
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.rows, row.rows);
    }
}

} // namespace
} // namespace qm
