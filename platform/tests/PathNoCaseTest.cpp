/*
 * Checks the search for a path whose spelling differs in case from the names on disk. A hit is
 * returned as spelled on disk, and a path with no match gives nullopt.
 */
#include "platform/PathNoCase.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using qm::platform::FindPathNoCase;
using qm::testing::TempDir;
using qm::testing::WriteFile;

TEST(PathNoCase, FindsEveryComponentWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Skins/base");
    WriteFile(dir / "Skins/base/Settings.INI", "x");
    WriteFile(dir / "Skins/base/settings.ini.bak", "x");

    EXPECT_EQ(FindPathNoCase(dir / "Skins/base/Settings.INI"), dir / "Skins/base/Settings.INI");
    EXPECT_EQ(FindPathNoCase(dir / "skins/BASE/settings.ini"), dir / "Skins/base/Settings.INI");
    EXPECT_EQ(FindPathNoCase(dir / "SKINS/Base"), dir / "Skins/base");
    // A component has to match whole; this one is merely the start of two names.
    EXPECT_EQ(FindPathNoCase(dir / "Skins/base/settings"), std::nullopt);
    EXPECT_EQ(FindPathNoCase(dir / "Skins/other/settings.ini"), std::nullopt);
    EXPECT_EQ(FindPathNoCase(dir / "Skins/base/Settings.INI/x"), std::nullopt);
}

TEST(PathNoCase, PrefersTheExactSpelling) {
    TempDir dir;
    // Two names that differ only in case need a case-sensitive file system.
    WriteFile(dir / "a.jpg", "lower");
    WriteFile(dir / "A.JPG", "upper");
    EXPECT_EQ(FindPathNoCase(dir / "A.JPG"), dir / "A.JPG");
    EXPECT_EQ(FindPathNoCase(dir / "a.jpg"), dir / "a.jpg");
}
