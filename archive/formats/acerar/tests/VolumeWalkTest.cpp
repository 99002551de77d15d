// The lister's RAR and ACE walks over generated two-volume sets, against lsar where it
// reads the set and against the generator's values where no peer does.
#include "archive/core/Crc.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/WalkRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using testing::RunWalkRows;
using testing::Shell;
using testing::WalkRun;

std::string Script(const std::string& name) {
    return testing::Quoted(std::string(std::getenv("QM_SOURCE_DIR")) +
                           "/archive/formats/acerar/tests/" + name);
}

// The CRC-32 as ACE stores it: without the final inversion.
std::string AceCrc(const std::string& data) {
    std::uint32_t crc = kCrc32Start;
    UpdateCrc32(data.data(), data.size(), crc);
    char text[16];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

class VolumeWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(dir / "a", Noise(3000, 1));
        testing::WriteFile(dir / "b", Noise(5000, 2));
    }
    testing::TempDir dir;
};

TEST_F(VolumeWalkTest, RarSetMatchesLsar) {
    QM_REQUIRE_TOOL("lsar");
    ASSERT_EQ(Shell(dir.path(), "python3 " + Script("rar4_stored.py") +
                                    " t.rar --volumes 2 docs/ docs/a=a b=b"),
              0);
    TZipLister lister;
    std::vector<std::string> asked;
    WalkRun run = RunWalkRows(lister, dir / "t.rar");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    // The entry cut between the volumes: one question, one row with both parts' sizes.
    EXPECT_EQ(run.asked, 1);
    EXPECT_EQ(run.count, 2);
    QM_EXPECT_PEER_ROWS(run.rows, "lsar", dir / "t.rar");
    // 7zz in this build has no RAR handler, so lsar is the only peer.

    // A second listing asks for the same volume again; folders show with their tail.
    lister.ShowEmptyDirs = true;
    lister.OnNextVolume = [&asked](TZipCommon&, std::string& name, const std::string&,
                                   bool exists, bool& cancel) {
        asked.push_back(fs::path(name).filename().string());
        cancel = !exists;
    };
    std::vector<std::string> names;
    lister.OnRead = [&names](TZipCommon& c, std::int64_t, int) {
        names.push_back(BackslashToSlash(c.Entry.FileName));
    };
    ASSERT_TRUE(lister.Activate());
    EXPECT_EQ(asked, std::vector<std::string>{"t.r00"});
    EXPECT_EQ(names, (std::vector<std::string>{"docs/", "docs/a", "b"}));

    // Missing: the waiting entry is not listed and the listing names the missing volume.
    fs::rename(dir / "t.r00", dir / "kept.r00");
    TZipLister refusing;
    run = RunWalkRows(refusing, dir / "t.rar");
    EXPECT_EQ(run.rows.size(), 1u);
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(run.errors, std::vector<std::string>{"25192 t.r00"});

    // A next volume without its archive header fails the listing.
    testing::WriteFile(dir / "t.r00", "Rar!\x1a\x07");
    TZipLister broken;
    run = RunWalkRows(broken, dir / "t.rar");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.errors, std::vector<std::string>{"25236 t.rar"});
}

TEST_F(VolumeWalkTest, AceSetListsEachEntryOnce) {
    ASSERT_EQ(Shell(dir.path(), "python3 " + Script("ace_headers.py") +
                                    " v.ace --volumes 2 docs/ docs/a=a b=b"),
              0);
    TZipLister lister;
    const WalkRun run = RunWalkRows(lister, dir / "v.ace");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(run.asked, 1);
    // The cut entry is reported from its first part and counted once.
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.rows,
              (std::vector<std::string>{
                  "docs/a\t3000\t3000\t2025-01-01 12:00:00\t" + AceCrc(Noise(3000, 1)),
                  "b\t5000\t2500\t2025-01-01 12:00:00\t" + AceCrc(Noise(5000, 2))}));
    EXPECT_EQ(lister.TotalPackedSize, 8000);
    EXPECT_EQ(lister.TotalUnpackedSize, 8000);
}

} // namespace
} // namespace qm
