// Stored names from hostile archives must land under the extract folder or be refused.
#include "archive/core/ZipCommon.h"
#include "platform/testing/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Sets the extract folder without creating it, since names are worked out before anything is
// written. Any report with a code other than msgInvalidFileName fails the test.
class StoredNames : public ::testing::Test {
protected:
    StoredNames() {
        c.SetExtractDir(out.string());
        c.OnError = [this](TZipCommon&, const std::string& fileName, const std::string&,
                           const std::string&, int code) {
            refused.push_back(fileName);
            EXPECT_EQ(code, msgInvalidFileName);
        };
    }
    testing::TempDir dir;
    // Built from dir, so it must stay declared after it.
    fs::path out = dir / "out";
    TZipCommon c;
    std::vector<std::string> refused;
};

TEST_F(StoredNames, EachNameLandsUnderTheExtractFolderOrIsRefused) {
    struct Row {
        std::string stored;
        std::string expected; // relative to the extract folder; empty: refused
    };
    // Drive and share prefixes are cut off: C:\w\x becomes w/x and //srv/s/d/x becomes d/x. In
    // //etc/passwd both parts are taken as server and share, so nothing is left and it is refused.
    // The name with a zero byte passes its length of 10, as the string would otherwise end after
    // "a".
    const Row rows[] = {
        {"a.txt", "a.txt"},
        {"docs\\sub/a.txt", "docs/sub/a.txt"},
        {"../a", ""},
        {"/abs", "abs"},
        {"//etc/passwd", ""},
        {"C:\\w\\x", "w/x"},
        {"c:x", "x"},
        {"\\\\srv\\s\\x", "x"},
        {"//srv/s/d/x", "d/x"},
        {"a\\..\\..\\x", ""},
        {"a/./b", "a/b"},
        {"..", ""},
        {"", ""},
        {"dir/", ""},
        {"C:", ""},
        {"\\\\srv\\share", ""},
        {std::string("a\0/../../x", 10), ""},
        {"...", "..."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        refused.clear();
        // A leftover value shows whether a refused name really clears OutputName.
        c.OutputName = "stale";
        const bool ok = c.SetOutputName(r.stored);
        // An empty stored name is a case of its own: it succeeds with an empty OutputName and
        // without a report.
        if (r.stored.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(c.OutputName.empty());
            EXPECT_TRUE(refused.empty());
        } else if (r.expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(c.OutputName.empty());
            EXPECT_EQ(refused, std::vector<std::string>{r.stored});
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(c.OutputName, (out / r.expected).string());
        }
    }
}

TEST_F(StoredNames, WithoutStoredFoldersOnlyTheFilePartRemains) {
    c.UseStoredDirs = false;
    ASSERT_TRUE(c.SetOutputName("C:\\deep\\er\\x.txt"));
    EXPECT_EQ(c.OutputName, (out / "x.txt").string());
    EXPECT_FALSE(c.SetOutputName("..\\..\\"));
    // Refused although the file part x alone would fit: climbing out is judged on the whole name,
    // before its folders are dropped.
    EXPECT_FALSE(c.SetOutputName("a/../../x"));
}

TEST_F(StoredNames, RelativeExtractFolderIsTakenFromTheCurrentFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    c.SetExtractDir("rel");
    const bool ok = c.SetOutputName("a/b.txt");
    // The current folder belongs to the whole process, so it is put back before the first ASSERT,
    // which would leave the test on failure and skip the restore.
    fs::current_path(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c.OutputName, (dir / "rel/a/b.txt").string());
}

TEST_F(StoredNames, LinksPlantedUnderTheExtractFolderAreNotFollowed) {
    fs::create_directories(out);
    // Neither link target exists, so the check has to look at the link itself and not at what it
    // leads to.
    fs::create_directory_symlink(dir / "elsewhere", out / "link");
    fs::create_symlink(dir / "target.txt", out / "file.txt");
    EXPECT_FALSE(c.SetOutputName("link/passwd"));
    EXPECT_EQ(refused.size(), 1u);
    // A link at the name itself is not followed either: the output replaces it.
    EXPECT_TRUE(c.SetOutputName("file.txt"));
    EXPECT_EQ(c.OutputName, (out / "file.txt").string());
    // "linked" only begins like the planted "link"; folder names are compared whole.
    EXPECT_TRUE(c.SetOutputName("linked/x"));
}

} // namespace
} // namespace qm
