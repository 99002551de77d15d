// Damaged and crafted volume sets: every lister walk across volumes ends, asks for
// no more volumes than the set names, and lists no more entries than it holds.
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/WalkRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Noise;
using testing::RunWalkRows;
using testing::Shell;
using testing::WalkRun;

WalkRun Walk(const fs::path& archive) {
    TZipLister lister;
    return RunWalkRows(lister, archive);
}

void Put16(std::string& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<char>(v);
    bytes[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    Put16(bytes, at, static_cast<std::uint16_t>(v));
    Put16(bytes, at + 2, static_cast<std::uint16_t>(v >> 16));
}

struct Set {
    const char* script;
    const char* first;
    const char* second;
};
const Set kSets[] = {{"rar4_stored.py", "t.rar", "t.r00"}, {"ace_headers.py", "t.ace", "t.c00"}};

class VolumeWalkHostileTest : public ::testing::Test {
protected:
    void MakeSet(const Set& set) {
        testing::WriteFile(dir / "a", Noise(300, 1));
        testing::WriteFile(dir / "b", Noise(500, 2));
        const std::string script = std::string(std::getenv("QM_SOURCE_DIR")) +
                                   "/archive/formats/acerar/tests/" + set.script;
        ASSERT_EQ(Shell(dir.path(), "python3 " + testing::Quoted(script) + " " + set.first +
                                        " --volumes 2 d/ d/a=a b=b"),
                  0);
    }
    // Lists the set with file replaced by bytes; the walk must end within bounds.
    void ExpectBounded(const fs::path& file, const std::string& bytes, const std::string& what) {
        testing::WriteFile(file, bytes);
        const WalkRun run = Walk(dir / first);
        EXPECT_LE(run.asked, 1) << what;
        EXPECT_LE(run.rows.size(), 2u) << what;
    }
    testing::TempDir dir;
    std::string first;
};

TEST_F(VolumeWalkHostileTest, CutAndFlippedVolumesEnd) {
    for (const Set& set : kSets) {
        SCOPED_TRACE(set.first);
        MakeSet(set);
        first = set.first;
        for (const char* name : {set.first, set.second}) {
            const fs::path file = dir / name;
            const std::string whole = testing::ReadFile(file);
            for (std::size_t cut = 0; cut < whole.size(); cut += 7)
                ExpectBounded(file, whole.substr(0, cut), std::string(name) + " cut " +
                                                              std::to_string(cut));
            for (std::size_t at = 0; at < whole.size(); at += 3) {
                std::string flipped = whole;
                flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
                ExpectBounded(file, flipped, std::string(name) + " flip " + std::to_string(at));
            }
            testing::WriteFile(file, whole);
        }
    }
}

TEST_F(VolumeWalkHostileTest, CraftedSizes) {
    // RAR: the first block at 20 (HeadSize at +5, PackedSize at +7); ACE: the first
    // file header at 31 (HeadSize at +2, PackedSize at +7, NameLength at +33) after a
    // main header whose HeadSize is at 2. The first header is the folder's: a long
    // name is cut at the end of the file and the walk goes on by HeadSize.
    struct Case {
        const Set& set;
        const char* what;
        void (*craft)(std::string&);
        std::size_t rows;
        int asked;
    };
    const Case cases[] = {
        {kSets[0], "RAR HeadSize 0", [](std::string& b) { Put16(b, 25, 0); }, 0, 0},
        {kSets[0], "RAR HeadSize 6", [](std::string& b) { Put16(b, 25, 6); }, 0, 0},
        {kSets[0], "RAR HeadSize 65535", [](std::string& b) { Put16(b, 25, 0xFFFF); }, 0, 0},
        {kSets[0], "RAR packed size 4 GiB", [](std::string& b) { Put32(b, 27, 0xFFFFFFFF); }, 0, 0},
        {kSets[1], "ACE main HeadSize 65535", [](std::string& b) { Put16(b, 2, 0xFFFF); }, 0, 0},
        {kSets[1], "ACE HeadSize 0", [](std::string& b) { Put16(b, 33, 0); }, 0, 0},
        {kSets[1], "ACE packed size 4 GiB", [](std::string& b) { Put32(b, 38, 0xFFFFFFFF); }, 0, 0},
        {kSets[1], "ACE name 65535", [](std::string& b) { Put16(b, 64, 0xFFFF); }, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSet(c.set);
        std::string bytes = testing::ReadFile(dir / c.set.first);
        c.craft(bytes);
        testing::WriteFile(dir / c.set.first, bytes);
        const WalkRun run = Walk(dir / c.set.first);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.asked, c.asked);
        EXPECT_EQ(run.rows.size(), c.rows);
    }
}

TEST_F(VolumeWalkHostileTest, CabinetChainsThatLoopEnd) {
    testing::WriteFile(dir / "a", Noise(300, 1));
    // A -> B -> A: back at the archive, the listing ends quietly after one question.
    ASSERT_EQ(testing::CabSet(dir.path(), "--next B.cab A.cab a=a"), 0);
    ASSERT_EQ(testing::CabSet(dir.path(), "--next A.cab B.cab b=a"), 0);
    WalkRun run = Walk(dir / "A.cab");
    EXPECT_EQ(run.asked, 1);
    EXPECT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    // A -> B -> C -> B: the revisit is reported and ends the listing.
    ASSERT_EQ(testing::CabSet(dir.path(), "--next C.cab B.cab b=a"), 0);
    ASSERT_EQ(testing::CabSet(dir.path(), "--next B.cab C.cab c=a"), 0);
    run = Walk(dir / "A.cab");
    EXPECT_EQ(run.asked, 2);
    EXPECT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(run.errors, std::vector<std::string>{"25135 A.cab"});
}

} // namespace
} // namespace qm
