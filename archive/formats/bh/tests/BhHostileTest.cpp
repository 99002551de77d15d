#include "archive/formats/bh/UnBh.h"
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
        // The deflate data end on their own; the entries after are lost, which is said.
        {"packed size past the end", second + 15, Le(0x7FFFFFF0, 4), {true, true},
         {"25236 bad.bh"}},
        {"damaged deflate data", second + 42, "\xFF\xFF", {true, false, true}, {"25153 b.txt"}},
        // The end mark ends an archive only where nothing follows it.
        {"total header size 0", second + 4, Le(0, 2), {true}, {"25110 bad.bh"}},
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

// Three entries, stored, deflated and stored, with the verdict each damaged copy must
// meet: every entry read and passed, or the damage reported.
class BhDamageTest : public BhHostileTest {
protected:
    void SetUp() override {
        testing::MakeFixture("QM_BH_MAKE", three,
                             {FixtureEntry("e1", "first entry"),
                              FixtureEntry("e2", testing::Words(400, 2), ",\"method\":8"),
                              FixtureEntry("e3", "third entry")});
    }
    const fs::path three = dir / "three.bh";
};

TEST_F(BhDamageTest, NoDamagedCopyPassesWithLessThanItHolds) {
    testing::DamageSpots spots;
    spots.flipAt = 0;  // the signature
    spots.cutAt = 20;
    spots.sizeAt = 15; // the packed size grows by 1
    // No peer reads BH. The measure: a copy cut where an entry begins is a whole
    // archive of the entries before; any other change is a fault.
    const std::string bytes = testing::ReadFile(three);
    const std::vector<std::size_t> headers = testing::EntryOffsets(three);
    testing::CheckArchiveDamage(three, 3, spots, dir.path(), [&](const fs::path& copy) {
        const std::string damaged = testing::ReadFile(copy);
        for (std::size_t i = 0; i < headers.size(); ++i)
            if (damaged == bytes.substr(0, headers[i])) return testing::DamageVerdict{0, i, {}};
        return testing::DamageVerdict{1, 3, {}};
    });
}

// Every byte changed three ways: the listing gives the three entries or says what
// failed, and so does the test.
TEST_F(BhDamageTest, SingleByteMutations) {
    const std::string bytes = testing::ReadFile(three);
    const fs::path copy = dir / "mutated.bh";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const int change : {0x01, 0x80, 0x100}) {
            std::string mutated = bytes;
            mutated[at] = static_cast<char>(change == 0x100 ? 0 : mutated[at] ^ change);
            if (mutated == bytes) continue;
            SCOPED_TRACE("byte " + std::to_string(at) + " changed by " + std::to_string(change));
            testing::WriteFile(copy, mutated);
            TZipLister lister;
            const testing::ListerRun listed = testing::RunLister(lister, copy);
            TUnBh reader;
            const ReaderRun tested = RunReader(reader, copy);
            // A copy that no longer reads as an archive is refused as one.
            EXPECT_TRUE(!IsArcValid(lister.ArcType()) || !listed.errors.empty() || listed.rows.size() == 3)
                << listed.rows.size() << " listed";
            const bool passedAll = tested.verdicts.size() == 3 && tested.AllPassed();
            const std::vector<bool> passes = tested.Passes();
            const bool failed = !tested.errors.empty() ||
                                std::find(passes.begin(), passes.end(), false) != passes.end();
            EXPECT_TRUE(failed || passedAll) << tested.verdicts.size() << " tested";
        }
    }
}

// An archive cut inside an entry's data says so where the next header would be.
TEST_F(BhDamageTest, CutInsideData) {
    const std::vector<std::size_t> headers = testing::EntryOffsets(three);
    ASSERT_EQ(headers.size(), 3u);
    testing::WriteFile(dir / "cut.bh", testing::ReadFile(three).substr(0, headers[1] + 60));
    TZipLister lister;
    const testing::ListerRun listed = testing::RunLister(lister, dir / "cut.bh");
    EXPECT_EQ(listed.rows.size(), 2u);
    EXPECT_EQ(listed.errors, std::vector<std::string>{"25236 cut.bh"});
    TUnBh reader;
    const ReaderRun tested = RunReader(reader, dir / "cut.bh");
    EXPECT_EQ(tested.Passes(), (std::vector<bool>{true, false}));
    EXPECT_EQ(tested.errors, (std::vector<std::string>{"25236 cut.bh", "25153 e2"}));
}

// The end mark ends the archive where nothing follows it; an archive may also end
// where its last entry does.
TEST_F(BhDamageTest, EndMark) {
    const std::string bytes = testing::ReadFile(three);
    for (const std::string& mark : {std::string("BH\x05\x07\x00\x00", 6), std::string("BH\x05\x07\x00\x00", 6) + std::string(31, '\0')}) {
        testing::WriteFile(dir / "marked.bh", bytes + mark);
        TUnBh reader;
        const ReaderRun run = RunReader(reader, dir / "marked.bh");
        EXPECT_EQ(run.verdicts.size(), 3u);
        EXPECT_TRUE(run.AllPassed());
        EXPECT_EQ(run.errors, std::vector<std::string>{});
        TZipLister lister;
        EXPECT_EQ(testing::RunLister(lister, dir / "marked.bh").errors, std::vector<std::string>{});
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
