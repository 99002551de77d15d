/*
 * Damages cabinets made by gcab and checks that the cabinet reader and the lister come to an end,
 * and that damage is reported and not passed. The fixture lays out two small text files, and Small
 * packs them into one cabinet in the temporary folder. Two tests write changed copies of that
 * cabinet and run over them; the last packs five entries of its own and has cabextract judge the
 * same copies.
 */
#include "archive/formats/cab/UnCab.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;

class CabHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        fs::create_directories(dir / "src");
        testing::WriteFile(dir / "src/a.txt", std::string(300, 'a') + "tail");
        testing::WriteFile(dir / "src/b.txt", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb b b b");
    }
    fs::path Small(const std::string& name, const std::string& switches) {
        // The shell runs in src, so ../ puts the cabinet beside that folder. ASSERT would need a
        // void function, so a gcab failure is recorded and the path returned all the same.
        EXPECT_EQ(testing::Shell(dir / "src", "gcab " + switches + " ../" + name + " a.txt b.txt"),
                  0);
        return dir / name;
    }
    testing::TempDir dir;
};

TEST_F(CabHostileTest, CutAndFlippedCabinetsEnd) {
    QM_REQUIRE_TOOL("gcab");
    for (const char* switches : {"-c", "-cz"}) {
        testing::TestDamagedCopies<TUnCab>(Small("small.cab", switches), dir.path());
        const std::string bytes = testing::ReadFile(dir / "small.cab");
        // Cuts fall at 0, 7, 14 and so on, the first leaving an empty file. A cut behind the file
        // records can still list both entries, so the check is only an upper bound.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
            testing::WriteFile(dir / "cut.cab", bytes.substr(0, cut));
            TZipLister lister;
            EXPECT_LE(testing::RunLister(lister, dir / "cut.cab").rows.size(), 2u);
        }
    }
}

// Damage a peer cabinet in named places: each is refused with a clear error and
// leaves no passed entry behind.
TEST_F(CabHostileTest, CraftedFields) {
    QM_REQUIRE_TOOL("gcab");
    const fs::path cab = Small("small.cab", "-cz");
    const std::string bytes = testing::ReadFile(cab);
    // Byte 36 follows the fixed header and starts the first folder record, whose first field is
    // the offset of its first data block. A block opens with a 4-byte checksum, so its packed size
    // is at +4; the data starts at +8 with the MSZIP signature, and +12 lies in the deflate
    // stream.
    const std::uint32_t dataOffset = Get32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 36);
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
        std::vector<std::string> errors;
    } rows[] = {
        {"file count 65535", 28, testing::Le(65535, 2), {"25140 bad.cab"}},
        {"files offset past the end", 16, testing::Le(0x7FFFFFF0, 4), {"25140 bad.cab"}},
        // The folder's first block: both entries fail, each with its own error.
        {"packed block size 65535", dataOffset + 4, testing::Le(65535, 2), {"25140 bad.cab", "25140 bad.cab"}},
        {"MSZIP signature", dataOffset + 8, "XX", {"25140 bad.cab", "25140 bad.cab"}},
        {"deflate data", dataOffset + 12, std::string(6, '\xFF'), {"25140 bad.cab", "25140 bad.cab"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path bad = testing::Patched(cab, dir / "bad.cab", row.offset, row.patch);
        TUnCab reader;
        const ReaderRun run = RunReader(reader, bad, dir / "out");
        EXPECT_EQ(run.errors, row.errors);
        // With no verdicts this loop checks nothing, so for such a row the error list above
        // carries the test.
        for (const auto& verdict : run.verdicts)
            EXPECT_FALSE(verdict.second) << verdict.first;
        TZipLister lister;
        testing::RunLister(lister, bad);
        fs::remove_all(dir / "out");
    }
}

// Damaged copies of a gcab cabinet beside cabextract: each file record damaged, cut
// before and inside, a size grown, and a bit flipped in each byte of the cabinet's
// header and folder record.
TEST_F(CabHostileTest, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("gcab");
    QM_REQUIRE_TOOL("cabextract");
    const auto [bytes, records] = testing::MakeNoiseArchive(dir.path(), "gcab -cz", "five.cab");
    ASSERT_EQ(records.size(), 5u);
    // Offsets count from the start of a file record: 4 bytes of size, 4 of position in the folder,
    // 2 of folder index. A cut at 10 falls right behind the index.
    testing::DamageSpots spots;
    spots.flipAt = 8;  // the folder index
    spots.cutAt = 10;
    spots.sizeAt = 0;  // the file size grows by one
    std::vector<testing::DamageRow> rows = testing::DamageRows(bytes, records, spots);
    // Only bytes before the first file record are touched, one bit per copy: bit 0 in byte 0, bit
    // 1 in byte 9.
    for (std::size_t at = 0; at < records.front(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        rows.push_back({"bit flipped in the cabinet's byte " + std::to_string(at), flipped});
    }
    testing::CheckDamageTable(rows, 5, dir.path(), ".cab", [](const fs::path& copy) {
        return testing::PeerVerdict("cabextract -t \"$0\"", copy, [](const std::string& line) {
            return line.size() > 4 && line.find("  OK ") != std::string::npos;
        });
    });
}

} // namespace
} // namespace qm
