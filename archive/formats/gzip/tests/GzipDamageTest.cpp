// Damaged copies of a gzip file beside gzip -t: the header's flags, cuts in the header,
// the data and the trailer, a bit flipped in the data, the stored size grown.
#include "archive/formats/testing/DamageTable.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(GzipDamage, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("gzip");
    testing::TempDir dir;
    testing::WriteNoiseFiles(dir.path(), 1, 20000);
    ASSERT_EQ(testing::Shell(dir.path(), "gzip -k f1"), 0);
    const std::string gz = testing::ReadFile(dir / "f1.gz");
    testing::DamageSpots spots;
    spots.flipAt = 3;  // the flags
    spots.cutAt = 6;
    spots.sizeAt = gz.size() - 4;  // the trailer's size
    std::vector<testing::DamageRow> rows = testing::DamageRows(gz, {0}, spots);
    for (const std::size_t end : {gz.size() / 2, gz.size() - 8, gz.size() - 1})
        rows.push_back({"cut at " + std::to_string(end), gz.substr(0, end)});
    std::string flipped = gz;
    flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x10);
    rows.push_back({"bit flipped in the data", flipped});
    testing::CheckDamageTable(rows, 1, dir.path(), ".gz", [](const fs::path& copy) {
        return testing::PeerVerdict("gzip -tv \"$0\"", copy, [](const std::string& line) {
            return line.size() > 3 && line.compare(line.size() - 3, 3, " OK") == 0;
        });
    });
}

} // namespace
} // namespace qm
