/*
 * Checks the MsGZ walk on archives built in memory and written to a temporary folder. Most tests
 * go through a helper that runs the lister and gathers what its OnRead handler sees, then compare
 * names, sizes, offsets, attributes or dates; the last one runs the command line tool on the same
 * kind of file.
 */
#include "archive/formats/msgz/tests/MsGzFixture.h"
#include "archive/formats/testing/ListerRun.h"

#include "archive/core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

using testing::MsGzArchive;
using testing::MsGzEntry;

struct Listed {
    std::vector<std::string> rows;
    std::vector<std::int64_t> offsets;
    std::vector<int> attrs;
    std::vector<TDateTime> dates;
    bool ok = false;
};

Listed List(const std::filesystem::path& archive) {
    RegisterArchiveFormats();
    Listed out;
    TZipLister lister;
    // The entry is read inside the handler because the lister's Entry holds one entry at a time.
    // MethodName comes last in the row, and the walk sets none, so the expected rows end in a tab.
    lister.OnRead = [&out](TZipCommon& c, std::int64_t offset, int) {
        out.rows.push_back(c.Entry.FileName + "\t" + std::to_string(c.Entry.UnpackedSize) + "\t" +
                           std::to_string(c.Entry.PackedSize) + "\t" + c.Entry.MethodName);
        out.offsets.push_back(offset);
        out.attrs.push_back(c.Entry.Attr);
        out.dates.push_back(c.Entry.Date);
    };
    lister.FileSpec = {"*"};
    lister.SetArchiveFile(archive.string());
    // Checked before the run, so that a file taken for another type shows up here and not as odd
    // rows.
    EXPECT_EQ(lister.ArcType(), atMsGZ);
    out.ok = lister.Activate();
    return out;
}

class MsGzWalkTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

// Two entries in different folders show that the index picks the name, that a backslash joins the
// two parts, and that attributes above 16 bits (0x10021) reach Attr whole.
TEST_F(MsGzWalkTest, NamesCarryTheirFolder) {
    testing::WriteFile(
        dir / "f.cab",
        MsGzArchive({"setup", "data\\img"}, {{0, "a.exe", 1000, 600, 4000},
                                             {1, "b.bmp", 50, 50, 4600, 0x5A21, 0x6000, 0x10021}}));
    const Listed listed = List(dir / "f.cab");
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.rows, (std::vector<std::string>{"setup\\a.exe\t1000\t600\t",
                                                     "data\\img\\b.bmp\t50\t50\t"}));
    EXPECT_EQ(listed.offsets, (std::vector<std::int64_t>{4000, 4600}));
    EXPECT_EQ(listed.attrs, (std::vector<int>{0x20, 0x10021}));
    // Stops the test here when no dates came, as the next check indexes the vector.
    ASSERT_EQ(listed.dates.size(), 2u);
    // 0x5A21 0x6000: 2025-01-01 12:00.
    EXPECT_DOUBLE_EQ(listed.dates[0], EncodeDateTime(2025, 1, 1, 12, 0));
}

TEST_F(MsGzWalkTest, WithoutFoldersNamesAreBare) {
    // Folder index 7 would be out of range if there were any folder records; with none it is
    // ignored.
    testing::WriteFile(dir / "f.cab", MsGzArchive({}, {{7, "only.txt", 3, 2, 100}}));
    EXPECT_EQ(List(dir / "f.cab").rows, std::vector<std::string>{"only.txt\t3\t2\t"});
}

// A directory offset past the file lists nothing; a folder index past the folders
// ends the listing as failed.
TEST_F(MsGzWalkTest, DirectoryOutsideAndFolderIndexPastTheList) {
    std::string bytes = MsGzArchive({}, {{0, "a", 1, 1, 0}});
    // Bytes 41 to 44 hold the directory offset; 1048576 lies far beyond this 85-byte file.
    bytes.replace(41, 4, testing::Le(1u << 20, 4));
    testing::WriteFile(dir / "out.cab", bytes);
    const Listed outside = List(dir / "out.cab");
    EXPECT_TRUE(outside.ok);
    EXPECT_TRUE(outside.rows.empty());

    // The first entry is valid, so its row is reported before index 5 fails against a list of one
    // folder.
    testing::WriteFile(dir / "idx.cab",
                       MsGzArchive({"one"}, {{0, "a", 1, 1, 0}, {5, "b", 1, 1, 0}}));
    const Listed past = List(dir / "idx.cab");
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.rows, std::vector<std::string>{"one\\a\t1\t1\t"});
}

TEST_F(MsGzWalkTest, ArctoolListsIt) {
    // The tool prints the folder with a forward slash, although the lister's own name for the
    // entry has a backslash.
    testing::WriteFile(dir / "f.cab", MsGzArchive({"dir"}, {{0, "x.txt", 10, 5, 100}}));
    const testing::CommandResult listed =
        testing::RunCommand({std::getenv("QM_ARCTOOL"), "list", (dir / "f.cab").string()});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output, "dir/x.txt\t10\t5\t00000000\t\t2025-01-01 12:00:00\ta---\n"
                             "total\t1\t10\t5\n");
}

} // namespace
} // namespace qm
