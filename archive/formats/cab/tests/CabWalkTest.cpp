// The lister's walk over a generated set of two cabinets, against cabextract and 7zz.
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/WalkRows.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using testing::RunWalkRows;
using testing::WalkRun;

TEST(CabWalkTest, SetOfTwoMatchesPeers) {
    QM_REQUIRE_TOOL("cabextract");
    QM_REQUIRE_TOOL("7zz");
    testing::TempDir dir;
    testing::WriteFile(dir / "a", Noise(3000, 1));
    testing::WriteFile(dir / "b", Noise(20000, 2));
    // The set's last entry is the one cut between the cabinets: cabextract leaves out
    // entries that begin inside a continued folder.
    ASSERT_EQ(testing::CabSet(dir.path(), "--span A.cab B.cab a=a b=b"), 0);

    TZipLister lister;
    std::vector<std::pair<std::string, std::string>> asked;
    lister.OnNextVolume = [&asked](TZipCommon&, std::string& name, const std::string& id,
                                   bool exists, bool& cancel) {
        asked.emplace_back(name, id);
        cancel = !exists;
    };
    WalkRun run = RunWalkRows(lister, dir / "A.cab");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(fs::path(asked[0].first), dir / "B.cab");
    EXPECT_EQ(asked[0].second, "1"); // the next cabinet's number in the set
    EXPECT_EQ(run.count, 2);
    QM_EXPECT_PEER_ROWS(run.rows, "cabextract", dir / "A.cab");
    QM_EXPECT_PEER_ROWS(run.rows, "7zz", dir / "A.cab");

    // A next cabinet naming the archive itself ends the listing without a question.
    ASSERT_EQ(testing::CabSet(dir.path(), "--next S.cab S.cab s=a"), 0);
    TZipLister self;
    run = RunWalkRows(self, dir / "S.cab");
    EXPECT_EQ(run.asked, 0);
    EXPECT_EQ(run.rows.size(), 1u);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
}

} // namespace
} // namespace qm
