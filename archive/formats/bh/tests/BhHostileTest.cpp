#include "archive/formats/bh/UnBh.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::FixtureEntry;
using testing::Le;
using testing::ReaderRun;
using testing::RunReader;

class BhHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored, deflated, and deflated under encryption.
        testing::MakeFixture("QM_BH_MAKE", small,
                             {FixtureEntry("a.txt", "stored text"),
                              FixtureEntry("b.txt", std::string(200, 'b'), ",\"method\":8"),
                              FixtureEntry("c.txt", "secret", ",\"method\":8,\"password\":\"pw\"")});
    }
    testing::TempDir dir;
    const fs::path small = dir / "small.bh";
};

TEST_F(BhHostileTest, CutAndFlippedArchivesEnd) {
    testing::TestDamagedCopies<TUnBh>(small, dir.path());
    testing::ListDamagedCopies(small, dir.path());
}

TEST_F(BhHostileTest, CraftedHeaders) {
    const std::size_t second = 37 + 5 + 11;
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
        std::vector<bool> verdicts;
        std::vector<std::string> errors;
    } rows[] = {
        {"name length 65535", 33, Le(0xFFFF, 2), {}, {"25110 bad.bh"}},
        {"encrypted without room for its header", 9, "\x01", {}, {"25110 bad.bh"}},
        // The deflate data end on their own; the entries after are lost.
        {"packed size past the end", second + 15, Le(0x7FFFFFF0, 4), {true, true}, {}},
        {"damaged deflate data", second + 42, "\xFF\xFF", {true, false, true}, {"25153 b.txt"}},
        {"total header size 0", second + 4, Le(0, 2), {true}, {}},
        {"unknown method", second + 10, "\x09", {true, false, true}, {"25326 b.txt"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path bad = testing::Patched(small, dir / "bad.bh", row.offset, row.patch);
        TUnBh reader;
        reader.Passwords = {"pw"};
        const ReaderRun run = RunReader(reader, bad);
        EXPECT_EQ(run.Passes(), row.verdicts);
        EXPECT_EQ(run.errors, row.errors);
        TZipLister lister;
        EXPECT_TRUE(testing::RunLister(lister, bad).ok);
    }
}

// Names that would leave the extract folder are refused.
TEST_F(BhHostileTest, NamesThatLeaveTheTarget) {
    for (const char* name : {"../evil", "..\\..\\evil", "a/../../evil"}) {
        SCOPED_TRACE(name);
        const fs::path archive =
            testing::MakeFixture("QM_BH_MAKE", dir / "t.bh", {FixtureEntry(name, "x")});
        const fs::path root = dir / "t";
        fs::remove_all(root);
        fs::create_directories(root / "a/b");
        TUnBh reader;
        const ReaderRun run = RunReader(reader, archive, root / "a/b");
        EXPECT_EQ(run.count, 0);
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0].substr(0, 5), "25244");
        EXPECT_EQ(testing::Tree(root),
                  (std::map<std::string, std::string>{{"a", "<dir>"}, {"a/b", "<dir>"}}));
    }
}

} // namespace
} // namespace qm
