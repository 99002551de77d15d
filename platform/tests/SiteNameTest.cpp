/*
 * Checks which site names are accepted as a single folder name, and that the folder functions
 * build paths under Sites only for such names.
 */
#include "platform/SiteName.h"

#include <gtest/gtest.h>

using namespace qm::platform;

TEST(SiteName, RefusesNamesThatLeaveTheSitesFolder) {
    const struct {
        // A std::string with an explicit length keeps the bytes after the NUL; a plain C string
        // would end at "nul" and test a different name.
        std::string name;
        bool valid;
    } cases[] = {
        {"www.example.com", true},
        {"O'Brien", true},
        {"My Site (old)", true},
        {"Caf\xc3\xa9", true},
        {"a.b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"x..", false},
        {"/etc", false},
        {"a\nb", false},
        {"tab\there", false},
        {"del\x7f", false},
        {std::string("nul\0x", 5), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidSiteName(c.name), c.valid) << c.name;
}

TEST(SiteName, FoldersLieUnderSites) {
    EXPECT_EQ(SiteDataFolder("/opt/q", "shop"), std::filesystem::path("/opt/q/Sites/shop/Data"));
    EXPECT_EQ(SiteFolder("/opt/q", "shop"), std::filesystem::path("/opt/q/Sites/shop"));
    // A refused name yields no path at all, so callers must check the result before using it.
    EXPECT_EQ(SiteFolder("/opt/q", "../x"), std::nullopt);
    EXPECT_EQ(SiteDataFolder("/opt/q", ""), std::nullopt);
}
