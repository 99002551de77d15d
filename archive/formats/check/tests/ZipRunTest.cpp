/*
 * Checks that a file picked from a zip is extracted to a private temporary folder and opened by
 * the program the desktop names for its type, never run itself. The fixture builds a small desktop
 * and r.zip below one temporary directory. Prepare then swaps the launch for a recorder, so that
 * the cases can read the request, the extracted tree and the error codes from the fixture's
 * fields. The folder goes when the runner is destroyed, so the cases about its removal end the
 * runner's scope before they look.
 */
#include "archive/formats/check/ZipRun.h"
#include "archive/formats/check/RemoveFolderTree.h"

#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace qm {
namespace {

namespace fs = std::filesystem;

// A desktop whose text files open with a recording viewer, and a zip holding a
// document in a folder, another document and a shell script.
class ZipRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        // Both extensions get a type, but mimeapps.list below names a program for text/plain only,
        // so run.sh has a known type and nothing to open it with.
        testing::WriteFile(
            dir / "xdg/data/mime/globs2",
            "# test globs\n50:text/plain:*.txt\n50:application/x-shellscript:*.sh\n");
        testing::WriteFile(dir / "xdg/data/applications/mimeapps.list",
                           "[Default Applications]\ntext/plain=viewer.desktop\n");
        testing::WriteFile(
            dir / "xdg/data/applications/viewer.desktop",
            "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer().string() + " %f\n");
        // The viewer writes its working folder and then each argument on a line of its own to a
        // file beside itself. It exits with 7 so that its exit code can be told from a plain 0.
        testing::WriteExecutable(viewer(),
                                 "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$0.record\"\n"
                                 "exit 7\n");
        testing::WriteFile(dir / "src/docs/readme.txt", "read me");
        testing::WriteFile(dir / "src/other.txt", "other");
        testing::WriteExecutable(dir / "src/run.sh", "#!/bin/sh\ntouch \"$HOME/ran\"\n");
        QM_REQUIRE_TOOL("zip");
        ASSERT_EQ(testing::Shell(dir / "src", "zip -q -r ../r.zip docs other.txt run.sh"), 0);
    }
    fs::path viewer() const { return dir / "bin/viewer"; }

    // A runner on r.zip whose launches are recorded, not made.
    void Prepare(TZipRun& run) {
        run.SetArchiveFile((dir / "r.zip").string());
        run.OnError = [this](TZipCommon&, const std::string&, const std::string&,
                             const std::string&, int code) { errors.push_back(code); };
        // The recorder keeps a reference to run, so it must not be called after that runner is
        // gone. The tree is captured at the moment of launch, which shows that extraction came
        // first.
        run.Launcher = [this, &run](const TExecRequest& request) {
            requests.push_back(request);
            extracted = testing::Tree(run.TempFolder());
            return 0;
        };
    }

    // dir has to stay declared before xdg, whose initializer uses it. Destruction runs the other
    // way, so the directory outlives the settings that point into it.
    testing::TempDir dir;
    testing::ScopedXdgDirs xdg{dir / "xdg"};
    std::vector<TExecRequest> requests;
    std::map<std::string, std::string> extracted;
    std::vector<int> errors;
};

TEST_F(ZipRunTest, OpensTheExtractedFileWithTheDesktopProgram) {
    const struct {
        const char* what;
        std::string fileName;
        bool useStoredDirs;
        TExecState state;
        TExecMethod method;
        std::string opened; // below the temporary folder
        int show;
    } rows[] = {
        {"stored folder kept", "docs\\readme.txt", true, esNormal, emExecuteAndWait,
         "docs/readme.txt", 1},
        {"stored folder dropped", "docs\\readme.txt", false, esMinimized, emExecuteNoWait,
         "readme.txt", 6},
        {"maximized", "other.txt", true, esMaximized, emExecuteAndWait, "other.txt", 3},
        {"hidden", "other.txt", true, esHidden, emExecuteNoWait, "other.txt", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The fixture's list outlives each row's runner; without this the count of one request
        // would fail from the second row on.
        requests.clear();
        TZipRun run;
        Prepare(run);
        run.UseStoredDirs = row.useStoredDirs;
        run.WindowState = row.state;
        run.ExecutionMethod = row.method;
        // The quotes must group words and then vanish: the viewer gets -x and y z as two
        // arguments, followed by the file in place of %f.
        run.CommandLineParams = "-x \"y z\"";
        EXPECT_FALSE(run.Run(row.fileName));
        const std::string file = (fs::path(run.TempFolder()) / row.opened).string();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].argv,
                  (std::vector<std::string>{viewer().string(), "-x", "y z", file}));
        EXPECT_EQ(requests[0].folder, run.TempFolder());
        EXPECT_EQ(requests[0].showCommand, row.show);
        EXPECT_EQ(requests[0].wait, row.method == emExecuteAndWait);
        // Only the named entry was extracted.
        EXPECT_EQ(extracted.size(), row.opened == "docs/readme.txt" ? 2u : 1u);
        EXPECT_TRUE(extracted.count(row.opened));
        EXPECT_TRUE(run.CommandLineParams.empty());
    }
}

// A script is extracted but never started: its type has no program here, and the
// runner never runs what it extracted.
TEST_F(ZipRunTest, NothingExtractedRunsAsAProgram) {
    TZipRun run;
    Prepare(run);
    run.Run("run.sh");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(fs::exists(fs::path(run.TempFolder()) / "run.sh"));
    // Execute is called directly as well, to show that the refusal does not depend on going
    // through Run.
    EXPECT_EQ(run.Execute((fs::path(run.TempFolder()) / "run.sh").string(), "", run.TempFolder()),
              -1);
    // A link is not opened either.
    fs::create_symlink(dir / "src/other.txt", fs::path(run.TempFolder()) / "link.txt");
    // The link's name ends in .txt, a type that does have a viewer, so the -1 comes from its being
    // a link and not from a lacking program.
    EXPECT_EQ(run.Execute((fs::path(run.TempFolder()) / "link.txt").string(), "", run.TempFolder()),
              -1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ZipRunTest, NamesLeavingTheFolderAreRefused) {
    // Backslashes count as separators too: a\..\..\x enters one folder and climbs two, which ends
    // above the temporary folder just as ../x does.
    for (const std::string name : {"../x", "/abs", "a/../../x", "a\\..\\..\\x", ".."}) {
        SCOPED_TRACE(name);
        errors.clear();
        TZipRun run;
        Prepare(run);
        // The spec matches every entry, so an empty tree afterwards shows that the bad name
        // stopped the extraction as a whole.
        run.FileSpec = {"*"};
        run.Run(name);
        EXPECT_EQ(errors, std::vector<int>{25244});
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(testing::Tree(run.TempFolder()).empty());
    }
}

TEST_F(ZipRunTest, TemporaryFolderIsPrivateAndRemovedWithTheRunner) {
    std::string folder;
    std::vector<std::string> removed;
    {
        TZipRun run;
        Prepare(run);
        // The handler is called while the runner is being destroyed, so the list it fills must be
        // declared outside the runner's block.
        run.OnRemoveTempfile = [&](TZipCommon&, const std::string& name) {
            removed.push_back(name);
        };
        folder = run.TempFolder();
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Only the nine permission bits are compared: full access for the owner and none for group
        // or others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        run.Run("docs\\readme.txt");
        ASSERT_EQ(requests.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(removed, std::vector<std::string>{folder});
}

// The folder replaced by a link, or by another folder, is left alone with what it
// leads to.
TEST_F(ZipRunTest, TamperedFolderDeletesNothing) {
    testing::WriteFile(dir / "victim/keep.txt", "keep");
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "other folder");
        std::string folder;
        bool removed = false;
        {
            TZipRun run;
            run.OnRemoveTempfile = [&](TZipCommon&, const std::string&) { removed = true; };
            folder = run.TempFolder();
            // Moved away, not removed, so that its number is not given to the new one.
            fs::rename(folder, folder + ".made");
            if (link) {
                fs::create_directory_symlink(dir / "victim", folder);
            } else {
                fs::create_directory(folder);
                testing::WriteFile(fs::path(folder) / "keep.txt", "keep");
            }
        }
        EXPECT_FALSE(removed);
        EXPECT_EQ(testing::ReadFile(dir / "victim/keep.txt"), "keep");
        // In the link round this path leads through the link to the victim's file; in the other
        // round it is the file of the substituted folder.
        EXPECT_TRUE(fs::exists(fs::path(folder) / "keep.txt"));
        fs::remove(folder + ".made");
        // The link goes by a plain remove, while the substituted folder still holds keep.txt and a
        // plain remove would fail on it.
        if (link)
            fs::remove(folder);
        else
            fs::remove_all(folder);
    }
}

TEST(RemoveFolderTree, FollowsNoLinksAndLeavesTheRootAlone) {
    testing::TempDir dir;
    testing::WriteFile(dir / "outside/keep.txt", "keep");
    testing::WriteFile(dir / "tree/a/b/file", "x");
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/into");
    fs::create_symlink(dir / "outside/keep.txt", dir / "tree/file-link");
    fs::create_directory_symlink(dir / "outside", dir / "link-to-outside");

    // These calls name the real root, so the refusal has to come before anything is deleted.
    EXPECT_FALSE(RemoveFolderTree("/"));
    EXPECT_FALSE(RemoveFolderTree("//"));
    // A link given as the tree itself is refused, unlike the links inside the tree, which are
    // deleted as links while their targets stay.
    EXPECT_FALSE(RemoveFolderTree((dir / "link-to-outside").string()));
    EXPECT_FALSE(RemoveFolderTree((dir / "missing").string()));
    EXPECT_TRUE(RemoveFolderTree((dir / "tree").string()));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(testing::ReadFile(dir / "outside/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-outside"));
}

// The launcher proper: the desktop program gets the file in the folder and its exit
// code comes back when waited for.
TEST_F(ZipRunTest, LaunchedProgramRunsInTheFolder) {
    TZipRun run;
    // Prepare is not used here because it would replace the launcher under test.
    run.SetArchiveFile((dir / "r.zip").string());
    const std::string file = (fs::path(run.TempFolder()) / "other.txt").string();
    testing::WriteFile(file, "other");
    EXPECT_EQ(run.Execute(file, "--flag", run.TempFolder()), 7);
    EXPECT_EQ(testing::ReadLines(viewer().string() + ".record"),
              (std::vector<std::string>{run.TempFolder(), "--flag", file}));
    run.ExecutionMethod = emExecuteNoWait;
    // Removing the first record makes its return proof of the second launch. That launch is not
    // waited for, so Execute gives 0 instead of 7 and the record has to be polled for.
    fs::remove(viewer().string() + ".record");
    EXPECT_EQ(run.Execute(file, "", run.TempFolder()), 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(viewer().string() + ".record"); }));
}

} // namespace
} // namespace qm
