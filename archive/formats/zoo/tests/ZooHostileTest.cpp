/*
 * Feeds the ZOO reader damaged copies of one small archive and compares its verdicts and errors
 * with the expected ones. SetUp builds that archive with a stored and an LZW entry of the same
 * file, so damage can reach both decoding paths.
 */
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/zoo/UnZoo.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Le;
using testing::ReaderRun;
using testing::RunReader;

constexpr std::size_t kFirstEntry = 42;
constexpr std::size_t kEntrySize = 51;

class ZooHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(dir / "a.txt", std::string(300, 'z') + "lzw lzw lzw");
        // A stored entry, then an LZW one.
        const auto entry = [this](const char* method) {
            return std::string("{\"name\":\"a.txt\",\"file\":\"") + (dir / "a.txt").string() +
                   "\",\"method\":" + method + "}";
        };
        // A fatal failure in SetUp keeps the test body from running on an archive that was not
        // made.
        ASSERT_EQ(testing::RunCommand({"python3", std::getenv("QM_ZOO_MAKE"),
                                       (dir / "small.zoo").string(), entry("0"), entry("1")})
                      .exitCode,
                  0);
    }
    testing::TempDir dir;
};

TEST_F(ZooHostileTest, CutAndFlippedArchivesEnd) {
    testing::TestDamagedCopies<TUnZoo>(dir / "small.zoo", dir.path());
}

TEST_F(ZooHostileTest, CraftedEntries) {
    // The stored data is 300 + 11 = 311 bytes long, which puts the second entry at 42 + 51 + 311 =
    // 404.
    const std::size_t second = kFirstEntry + kEntrySize + 311;
    // Data past the end fails only the first entry, because its next pointer is intact. In the LZW
    // row the three bytes form 0x025900, read in 9-bit codes from the low end: 256, the clear,
    // then 300. Method 7 is refused with an error of its own.
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
        std::vector<bool> verdicts;
        std::vector<std::string> errors;
    } rows[] = {
        {"next entry pointing back", second + 6, Le(kFirstEntry, 4), {true, true}, {}},
        {"data past the end", kFirstEntry + 10, Le(0x7FFFFFF0, 4), {false, true}, {}},
        // The first LZW code after the clear is 300: no entry holds it yet.
        {"code past the free entry", second + kEntrySize, std::string("\x00\x59\x02", 3), {true, false},
         {"25153 a.txt"}},
        {"unknown method", second + 5, "\x07", {true, false}, {"25326 a.txt"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path bad = testing::Patched(dir / "small.zoo", dir / "bad.zoo", row.offset, row.patch);
        TUnZoo reader;
        const ReaderRun run = RunReader(reader, bad);
        std::vector<bool> verdicts;
        for (const auto& v : run.verdicts)
            verdicts.push_back(v.second);
        EXPECT_EQ(verdicts, row.verdicts);
        EXPECT_EQ(run.errors, row.errors);
    }
}

} // namespace
} // namespace qm
