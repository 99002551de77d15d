#include "platform/HeldFolder.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Where each name of a sequence is reached from: its whole path, or its own name from
// the held folder.
TEST(HeldFolder, AFolderIsHeldFromItsSecondName) {
    testing::TempDir dir;
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    struct Step {
        std::string path;
        bool hold;
        bool fromFolder;
    } steps[] = {
        {a + "/1", true, false},  // first name in a
        {a + "/1", true, false},  // the same name again
        {a + "/2", true, true},   // a second name: a is held
        {a + "/3", false, false}, // not allowed to use it
        {a + "/3", true, true},
        {b + "/1", true, false},  // another folder lets a go
        {a + "/4", true, false},
        {"rel/1", true, false},   // relative names are taken whole
        {"rel/2", true, false},
    };
    fs::create_directories(a);
    fs::create_directories(b);
    HeldFolder held;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.path);
        const HeldFolder::Place at = held.Reach(s.path, s.hold);
        EXPECT_EQ(at.dir != AT_FDCWD, s.fromFolder);
        EXPECT_STREQ(at.name, s.fromFolder ? s.path.c_str() + s.path.rfind('/') + 1 : s.path.c_str());
    }
    held.Release();
    EXPECT_EQ(held.Reach(a + "/5").dir, AT_FDCWD);
}

// A folder swapped for a link once it is held is not followed: its names are still
// reached in the folder that was held.
TEST(HeldFolder, ALinkPutInPlaceOfTheHeldFolderIsNotFollowed) {
    testing::TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    const std::string out = (dir / "out").string();
    HeldFolder held;
    held.Reach(out + "/1");
    const HeldFolder::Place first = held.Reach(out + "/2");
    ASSERT_NE(first.dir, AT_FDCWD);
    fs::rename(dir / "out", dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out");
    const std::string name = out + "/3";
    const HeldFolder::Place at = held.Reach(name);
    const int made = ::openat(at.dir, at.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(fs::exists(dir / "moved/3"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/3"));
}

} // namespace
} // namespace qm::platform
