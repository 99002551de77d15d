/*
 * Checks files that are created without a name in a folder and get one later, by listing the
 * folder before and after each step.
 */
#include "platform/UnnamedFile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no fixed order, so the names are sorted to let tests compare whole
// lists.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Nothing shows in the folder until the file is named; a taken name is left as it is;
// a file closed unnamed leaves nothing behind.
TEST(UnnamedFile, ShowsOnlyOnceNamedAndNeverTakesANameInUse) {
    testing::TempDir dir;
    testing::WriteFile(dir / "taken", "old");
    const FileHandle file = CreateUnnamedFile(AT_FDCWD, dir.path().c_str());
    ASSERT_NE(file, kInvalidHandle) << "the test folder's file system makes unnamed files";
    // The content is written before the file has a name, so it is complete when the name appears.
    ASSERT_EQ(::write(file, "new", 3), 3);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"taken"});

    EXPECT_FALSE(NameUnnamedFile(file, AT_FDCWD, (dir / "taken").c_str()));
    // errno is read right after the failed call, before another call can change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testing::ReadFile(dir / "taken"), "old");
    // A refused name does not use up the handle: the same file can be named again and keeps its
    // content.
    EXPECT_TRUE(NameUnnamedFile(file, AT_FDCWD, (dir / "new").c_str()));
    ::close(file);
    EXPECT_EQ(testing::ReadFile(dir / "new"), "new");

    const FileHandle dropped = CreateUnnamedFile(AT_FDCWD, dir.path().c_str());
    ASSERT_NE(dropped, kInvalidHandle);
    ::close(dropped);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new", "taken"}));
}

} // namespace
} // namespace qm::platform
