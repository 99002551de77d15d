/*
 * Feeds damaged and hostile archives to the reader and the lister and checks that they stop with
 * the expected errors. Small fixtures of levels 0 to 2 are cut, flipped or patched at chosen
 * header offsets, and archives made by the lha tool are damaged and compared with that tool's own
 * verdict. The last test extracts names that point out of the target folder and compares the whole
 * tree around it. Each test works in the temporary folder of its fixture object.
 */
#include "archive/formats/lha/UnLha.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::FixtureEntry;
using testing::Le;
using testing::ReaderRun;
using testing::RunReader;

class LhaHostileTest : public ::testing::Test {
protected:
    fs::path Make(const std::string& name, const std::vector<std::string>& entries) {
        return testing::MakeFixture("QM_LHA_MAKE", dir / name, entries);
    }
    // Two stored entries of the level, the first in a folder.
    fs::path Small(int level) {
        // Extra members are appended to the entry's JSON, so the text starts with its own comma.
        const std::string more = ",\"level\":" + std::to_string(level);
        return Make("small" + std::to_string(level) + ".lzh",
                    {FixtureEntry("a.txt", "first entry", more + ",\"folder\":\"f\""),
                     FixtureEntry("b.txt", "second", more)});
    }
    testing::TempDir dir;
};

TEST_F(LhaHostileTest, CutAndFlippedArchivesEnd) {
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(level);
        const fs::path archive = Small(level);
        testing::TestDamagedCopies<TUnLha>(archive, dir.path());
        testing::ListDamagedCopies(archive, dir.path());
    }
}

TEST_F(LhaHostileTest, CraftedHeaders) {
    const fs::path level0 = Small(0), level1 = Small(1), level2 = Small(2);
    // Level 1: 22 + name "a.txt" + CRC, OsId, NextExtSize; the folder header follows.
    const std::size_t ext1 = 2 + 25 + 5;
    // Each patch hits the first header, which starts at offset 0, so the walk ends there and no
    // entry passes. The values sit just outside what the header allows: \x15 is 21, one below the
    // least size of 22, and \xC8 claims a name of 200 bytes. For level 1, ext1 is 2 + 25 + 5 = 32,
    // so ext1 - 2 = 30 is where NextExtSize lies.
    const struct {
        const char* what;
        fs::path archive;
        std::size_t offset;
        std::string patch;
        std::size_t passed;
        std::vector<std::string> errors;
    } rows[] = {
        {"header size below 22", level0, 0, "\x15", 0, {"25110 bad.lzh"}},
        {"name past the header", level0, 21, "\xC8", 0, {"25110 bad.lzh"}},
        {"packed size past the end", level0, 7, Le(0x7FFFFFF0, 4), 0, {"25110 bad.lzh"}},
        {"extended header of 1 byte", level1, ext1 - 2, Le(1, 2), 0, {"25110 bad.lzh"}},
        {"extended header past the packed data", level1, ext1 - 2, Le(0x4000, 2), 0, {"25110 bad.lzh"}},
        {"extended chain past the header", level2, 24, Le(0xFFFF, 2), 0, {"25110 bad.lzh"}},
        {"level-2 header size below its fixed part", level2, 0, Le(20, 2), 0, {"25110 bad.lzh"}},
        {"level 3 is refused", level0, 20, "\x03", 0, {"25110 bad.lzh"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The copy has the same name for every row, which is why the expected errors all end in
        // bad.lzh.
        const fs::path bad = testing::Patched(row.archive, dir / "bad.lzh", row.offset, row.patch);
        TUnLha reader;
        const ReaderRun run = RunReader(reader, bad);
        const std::vector<bool> passes = run.Passes();
        EXPECT_EQ(std::size_t(std::count(passes.begin(), passes.end(), true)), row.passed);
        EXPECT_EQ(run.errors, row.errors);
        TZipLister lister;
        // The lister is held to less than the reader: it has to come through the same copy with ok
        // set.
        EXPECT_TRUE(testing::RunLister(lister, bad).ok);
    }
}

TEST_F(LhaHostileTest, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("lha");
    testing::WriteNoiseFiles(dir / "src", 5, 700);
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        // The a command of lha adds to an archive that exists, so the one of the level before has
        // to go.
        fs::remove(dir / "five.lzh");
        ASSERT_EQ(testing::Shell(dir / "src", std::string("lha a") + level + "q ../five.lzh f1 f2 f3 f4 f5"), 0);
        testing::DamageSpots spots;
        spots.flipAt = 3;   // the method
        spots.cutAt = 10;
        // The packed size is the little-endian number at offset 7; one more in its second byte, at
        // offset 8, makes it 256 larger.
        spots.sizeAt = 8;   // the packed size grows by 256
        testing::CheckArchiveDamage(dir / "five.lzh", 5, spots, dir.path(), [](const fs::path& copy) {
            // A line with "- Tested" counts as a file that lha itself accepts.
            return testing::PeerVerdict("lha t \"$0\"", copy, [](const std::string& line) {
                return line.find("- Tested") != std::string::npos;
            });
        });
    }
}

// Stored names and folder headers that would leave the extract folder are refused;
// an absolute name or one with a drive lands inside it.
TEST_F(LhaHostileTest, NamesThatLeaveTheTarget) {
    using Files = std::map<std::string, std::string>;
    // These two folders are made by the test itself, with a/b as the target. The target lies two
    // levels below the root that is compared, so a file that escapes through ../ or ../../ still
    // shows up in the tree.
    const Files nothing = {{"a", "<dir>"}, {"a/b", "<dir>"}};
    Files absolute = nothing, drive = nothing;
    absolute.insert({{"a/b/tmp", "<dir>"}, {"a/b/tmp/evil", "x"}});
    drive.insert({"a/b/evil", "x"});
    // The literal with 0xFF is split before "evil" because a hex escape would take the 'e' as one
    // more digit.
    const struct {
        const char* what;
        std::string entry;
        Files tree;
    } rows[] = {
        {"parent in a name", FixtureEntry("../evil", "x"), nothing},
        {"absolute name", FixtureEntry("/tmp/evil", "x"), absolute},
        {"drive letter", FixtureEntry("C:\\evil", "x"), drive},
        {"parents between 0xFF", FixtureEntry("..\xFF..\xFF" "evil", "x"), nothing},
        {"level-1 folder header", FixtureEntry("evil", "x", ",\"level\":1,\"folder\":\"..\\u00ff..\""), nothing},
        {"level-2 folder header", FixtureEntry("evil", "x", ",\"level\":2,\"folder\":\"../..\""), nothing},
        {"level-2 name header", FixtureEntry("../../evil", "x", ",\"level\":2"), nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path archive = Make("t.lzh", {row.entry});
        const fs::path root = dir / "t";
        fs::remove_all(root);
        fs::create_directories(root / "a/b");
        TUnLha reader;
        const ReaderRun run = RunReader(reader, archive, root / "a/b");
        EXPECT_EQ(testing::Tree(root), row.tree);
        // The expected tree tells the two kinds of row apart: an unchanged one means no file and
        // exactly one error, 25244.
        const bool refused = row.tree == nothing;
        EXPECT_EQ(run.count, refused ? 0 : 1);
        EXPECT_EQ(run.errors.size(), refused ? 1u : 0u);
        if (refused && !run.errors.empty()) {
            EXPECT_EQ(run.errors[0].substr(0, 5), "25244");
        }
    }
}

} // namespace
} // namespace qm
