/*
 * Checks that renaming and copying refuse a name already taken, and that a file stays in place
 * when it cannot go to the trash. Each test works in its own TempDir and looks at the disk as well
 * as at the returned error, because a refused operation must leave the existing contents alone.
 */
#include "platform/LocalFiles.h"
#include "platform/DesktopTrash.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// A file, an empty folder, a folder with a file and a dangling link, side by side.
struct Names {
    explicit Names(const testing::TempDir& dir) : dir(dir) {
        WriteFile(dir / "file", "file");
        WriteFile(dir / "other", "other");
        fs::create_directories(dir / "empty");
        WriteFile(dir / "full/inner", "inner");
        // The target does not exist, so a check that follows links would take this name for a free
        // one.
        fs::create_symlink("nowhere", dir / "link");
    }
    // Only a reference, so the TempDir has to outlive this object.
    const testing::TempDir& dir;
};

TEST(LocalFiles, RenameNeverReplacesWhateverHasTheName) {
    struct Case {
        const char* from;
        const char* to;
        bool refused;
    } cases[] = {
        {"file", "other", true}, {"file", "empty", true},  {"file", "link", true},
        {"empty", "full", true}, {"full", "empty", true},  {"link", "file", true},
        {"file", "new", false},  {"full", "moved", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        testing::TempDir dir;
        Names names(dir);
        const std::error_code error = RenameNoReplace(dir / c.from, dir / c.to);
        EXPECT_EQ(error == std::errc::file_exists, c.refused) << error.message();
        // Together with the line above, this rules out any other error: a case either fails with
        // file_exists or succeeds.
        EXPECT_EQ(!error, !c.refused);
        // symlink_status looks at the link itself; following the dangling link would report it as
        // gone although the refused rename left it there.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.from)), c.refused);
        if (c.refused) {
            EXPECT_EQ(ReadFile(dir / "other"), "other");
            EXPECT_EQ(ReadFile(dir / "full/inner"), "inner");
            EXPECT_TRUE(fs::is_directory(dir / "empty"));
        }
    }
}

TEST(LocalFiles, CopyMakesEveryNameAfreshAndNeverCopiesAFolderIntoItself) {
    testing::TempDir dir;
    Names names(dir);
    fs::create_symlink("inner", dir / "full/alias");

    // An error_code converts to false when there is no error, so this expects success.
    EXPECT_FALSE(CopyNoReplace(dir / "full", dir / "copy"));
    EXPECT_EQ(ReadFile(dir / "copy/inner"), "inner");
    EXPECT_EQ(fs::read_symlink(dir / "copy/alias"), "inner");

    EXPECT_EQ(CopyNoReplace(dir / "file", dir / "other"), std::errc::file_exists);
    EXPECT_EQ(ReadFile(dir / "other"), "other");
    EXPECT_EQ(CopyNoReplace(dir / "full", dir / "copy"), std::errc::file_exists);
    // A copy into its own source would keep meeting the files it has just made, so it is refused
    // before the target folder appears.
    EXPECT_EQ(CopyNoReplace(dir / "full", dir / "full/deeper"), std::errc::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "full/deeper"));
}

TEST(LocalFiles, TheTrashIsMadeWhenMissingAndAMoveWithoutOneIsRefused) {
    testing::TempDir dir;
    // Both variables point into the TempDir, which keeps the user's real trash out of the test.
    testing::ScopedEnv home("HOME", dir.path().string());
    testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    WriteFile(dir / "a.txt", "a");
    EXPECT_EQ(MoveToDesktopTrash(QString::fromStdString((dir / "a.txt").string())), QString());
    EXPECT_EQ(ReadFile(dir / "data/Trash/files/a.txt"), "a");
    EXPECT_TRUE(fs::exists(dir / "data/Trash/info/a.txt.trashinfo"));

    fs::remove_all(dir / "data/Trash");
    // A plain file where the trash folder belongs keeps the folder from being made, so the move
    // must report an error and leave b.txt alone.
    WriteFile(dir / "data/Trash", "not a folder");
    WriteFile(dir / "b.txt", "b");
    EXPECT_NE(MoveToDesktopTrash(QString::fromStdString((dir / "b.txt").string())), QString());
    EXPECT_EQ(ReadFile(dir / "b.txt"), "b");
}

} // namespace
} // namespace qm::platform
