/*
 * Checks the HA listing at three levels: the fields the lister hands to OnRead, the totals of a
 * whole run, and the text the arctool program prints. The archives come from the fixture, so the
 * expected offsets can be worked out from the lengths of the entry parts.
 */
#include "archive/formats/ha/tests/HaFixture.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

using testing::HaArchive;
using testing::HaEntry;

struct Row {
    std::string name;
    std::int64_t offset;
    std::string method;
    int version;
    std::uint32_t crc;
    int attr;
    bool operator==(const Row&) const = default;
};

// Lists the archive through the caller's lister and keeps name, offset, method, version, CRC and
// attributes of the entries. Formats must be registered first, which SetUp does, since the type is
// checked before the walk starts.
std::vector<Row> Rows(TZipLister& lister, const std::filesystem::path& archive) {
    std::vector<Row> rows;
    lister.OnRead = [&rows](TZipCommon& c, std::int64_t offset, int) {
        rows.push_back({BackslashToSlash(c.Entry.FileName), offset, c.Entry.MethodName,
                        c.Entry.VersionMadeBy, c.Entry.Crc, c.Entry.Attr});
    };
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive.string());
    EXPECT_EQ(lister.ArcType(), atHA);
    EXPECT_TRUE(lister.Activate());
    return rows;
}

class HaWalkTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterArchiveFormats(); }
    testing::TempDir dir;
};

// The path is not part of the name; each entry's offset is the byte before it; the
// version and the method share a byte.
TEST_F(HaWalkTest, ListsNamesOffsetsMethodsAndTotals) {
    const std::string longName(300, 'n');
    // The high four bits of the first value are the version, the low four the method: 0x2E is
    // version 2, method 14, shown as "<Dir>". Method 3 in 0x23 has no name in the table, so
    // "Unsupported" is expected.
    const std::vector<HaEntry> entries = {
        {0x20, "docs/", "a.txt", "hello", 5, 0x3610A686},
        {0x23, "", "b.bin", std::string(40, 'x'), 100, 0xDEADBEEF},
        {0x2E, "x/", longName, "", 0, 0},
        {0x21, "", "last", "tail", 9, 7},
    };
    testing::WriteFile(dir / "t.ha", HaArchive(entries));
    // Archive header 4, fixed part 17, "docs/" and "a.txt" with their zeros 6 each, system
    // information 3, data 5: the second entry starts at 41 and is reported at 40.
    const std::int64_t second = 4 + 17 + 6 + 6 + 3 + 5;
    const std::int64_t third = second + 17 + 1 + 6 + 3 + 40;
    // The name's 300 letters and its zero make 301, longer than the 256-byte chunk the walk reads,
    // so the name has to be joined from more than one read.
    const std::int64_t fourth = third + 17 + 3 + 301 + 3;
    TZipLister lister;
    const std::vector<Row> expected = {
        {"a.txt", 3, "Cpy", 2, 0x3610A686, faArchive},
        {"b.bin", second - 1, "Unsupported", 2, 0xDEADBEEF, faArchive},
        {longName, third - 1, "<Dir>", 2, 0, faArchive},
        {"last", fourth - 1, "Asc", 2, 7, faArchive},
    };
    const std::vector<Row> rows = Rows(lister, dir / "t.ha");
    EXPECT_EQ(rows.size(), expected.size());
    // The smaller count bounds the loop, so a missing row fails the size check above without
    // reading past either vector.
    for (std::size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].offset, expected[i].offset);
        EXPECT_EQ(rows[i].method, expected[i].method);
        EXPECT_EQ(rows[i].version, expected[i].version);
        EXPECT_EQ(rows[i].crc, expected[i].crc);
        EXPECT_EQ(rows[i].attr, expected[i].attr);
    }
    TZipLister totals;
    const testing::ListerRun run = testing::RunLister(totals, dir / "t.ha");
    EXPECT_EQ(run.count, 4);
    EXPECT_EQ(run.unpacked, 5 + 100 + 0 + 9);
    EXPECT_EQ(run.rows[1], "b.bin\t100\t40");
}

TEST_F(HaWalkTest, SelectsByFileSpec) {
    testing::WriteFile(dir / "t.ha",
                       HaArchive({{0x20, "", "a.txt", "1", 1, 0}, {0x20, "", "b.doc", "2", 1, 0}}));
    TZipLister lister;
    lister.FileSpec = {"*.doc"};
    std::vector<std::string> names;
    lister.OnRead = [&names](TZipCommon& c, std::int64_t, int) {
        names.push_back(c.Entry.FileName);
    };
    lister.SetArchiveFile((dir / "t.ha").string());
    ASSERT_TRUE(lister.Activate());
    EXPECT_EQ(names, std::vector<std::string>{"b.doc"});
    // The count covers the selected entries, not both entries in the archive.
    EXPECT_EQ(lister.FileCount, 1);
}

TEST_F(HaWalkTest, ArctoolListsIt) {
    testing::WriteFile(dir / "t.ha", HaArchive({{0x20, "d/", "a.txt", "hello", 5, 0x3610A686},
                                                {0x21, "", "b", "bb", 2, 1}}));
    const testing::CommandResult listed =
        testing::RunCommand({std::getenv("QM_ARCTOOL"), "list", (dir / "t.ha").string()});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.output.find("a.txt\t5\t5\t3610A686\tCpy\t"), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("b\t2\t2\t00000001\tAsc\t"), std::string::npos);
    // Two files, with 5 + 2 = 7 bytes both unpacked and packed, as both entries give their data's
    // own length as the unpacked size.
    EXPECT_NE(listed.output.find("total\t2\t7\t7\n"), std::string::npos);
}

} // namespace
} // namespace qm
