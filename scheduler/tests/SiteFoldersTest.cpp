/*
 * Runs the creation of a site's folder tree and the plain folder copy on temporary folders,
 * checking which files are copied, kept or replaced and which site names are refused.
 */
#include "scheduler/SiteFolders.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;
namespace fs = std::filesystem;

TEST(CreateSiteFolders, BuildsTheTreeAndSeedsDataWithoutOverwriting) {
    TempDir program;
    WriteFile(program / "Data/seed.DB", "seed");
    WriteFile(program / "Data/kept.DB", "seed");
    WriteFile(program / "Data/sub/nested.DB", "nested");
    // This file exists before the call and must survive it, although Data holds one of the same
    // name.
    WriteFile(program / "Sites/shop/Data/kept.DB", "the site's own");

    ASSERT_TRUE(CreateSiteFolders(program.path(), "shop"));
    for (const char* folder : {"Sites/shop/Data", "Sites/shop/HTML", "Sites/shop/LogFiles",
                               "Sites/shop/UnProcessed", "Sites/shop/Extract", "news/Quillmark"})
        EXPECT_TRUE(fs::is_directory(program / folder)) << folder;
    EXPECT_EQ(ReadFile(program / "Sites/shop/Data/seed.DB"), "seed");
    EXPECT_EQ(ReadFile(program / "Sites/shop/Data/kept.DB"), "the site's own");
    // Only the files directly in Data are copied, not its subfolders.
    EXPECT_FALSE(fs::exists(program / "Sites/shop/Data/sub"));
}

TEST(CreateSiteFolders, RefusesANameThatLeavesTheSitesFolder) {
    TempDir program;
    for (const char* site : {"../x", "..", "a/b", "", "bad\nname"}) {
        EXPECT_FALSE(CreateSiteFolders(program.path(), site)) << site;
    }
    // A refused name must leave nothing behind, not even the Sites folder.
    EXPECT_TRUE(fs::is_empty(program.path()));
}

TEST(CopyFolderFiles, ReplacesOrKeepsExistingFiles) {
    TempDir dir;
    WriteFile(dir / "src/a", "new a");
    WriteFile(dir / "src/b", "new b");
    WriteFile(dir / "dest/a", "old a");
    // With true as the last argument an existing file stays and only missing ones are copied; with
    // false, as below, it is overwritten.
    CopyFolderFiles(dir / "src", dir / "dest", true);
    EXPECT_EQ(ReadFile(dir / "dest/a"), "old a");
    EXPECT_EQ(ReadFile(dir / "dest/b"), "new b");
    CopyFolderFiles(dir / "src", dir / "dest", false);
    EXPECT_EQ(ReadFile(dir / "dest/a"), "new a");
    // A missing source folder is tolerated without an exception.
    EXPECT_NO_THROW(CopyFolderFiles(dir / "missing", dir / "dest", false));
}
