// Remote paths: the folder chain to the default folder, the walk's steps, node paths,
// joins, and the names a download may write.
#include "ftp/marlgate/RemotePaths.h"
#include "ftp/marlgate/TransferQueue.h"

#include <gtest/gtest.h>

namespace qm::marlgate {
namespace {

std::vector<std::string> Chain(const std::string& defaultDir) {
    std::vector<std::string> names;
    std::string prefix = "/";
    for (std::string name; !(name = NextDefaultDirSegment(prefix, defaultDir)).empty();) {
        names.push_back(name);
        prefix = prefix == "/" ? prefix + name : prefix + "/" + name;
    }
    return names;
}

TEST(RemotePathsTest, DefaultDirChain) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(Chain("/pub/data"), (Names{"pub", "data"}));
    EXPECT_EQ(Chain("/pub/data/"), (Names{"pub", "data"}));
    EXPECT_EQ(Chain("/my docs/v1.2"), (Names{"my docs", "v1.2"}));
    EXPECT_EQ(Chain("/"), Names{});
    EXPECT_EQ(Chain(""), Names{});
    EXPECT_EQ(Chain(NormalizeDefaultDir("pub/data")), (Names{"pub", "data"}));
    EXPECT_EQ(NormalizeDefaultDir(""), "");
    EXPECT_EQ(NextDefaultDirSegment("", "/a"), "a") << "an empty prefix gets its '/'";
    EXPECT_EQ(NextDefaultDirSegment("/a", "/a\\b"), "b");
}

TEST(RemotePathsTest, WalkSteps) {
    struct Step {
        std::string defaultDir; // the default folder when the step is taken
        std::string expected;
    };
    WalkState walk;
    walk.CurrentRemotePath = "/pub";
    // The default folder grows from /pub to /pub/data/x while the walk runs.
    const std::vector<Step> steps = {
        {"/pub/data/x", "/pub/"}, {"/pub/data/x", "/pub/data/"}, {"/pub/data/x", "/pub/data/x"},
        {"/pub/data/x", ""}};
    for (const Step& step : steps) {
        const std::string next = NextWalkPath(walk, step.defaultDir);
        EXPECT_EQ(next, step.expected);
        if (!next.empty()) walk.CurrentRemotePath = next;
    }
    walk = {"", false};
    EXPECT_EQ(NextWalkPath(walk, "/pub/data"), "/") << "a walk after Connect starts at once";
    walk = {"/pub/data", true};
    EXPECT_EQ(NextWalkPath(walk, "/etc"), "/etc");
    EXPECT_FALSE(walk.WalkFromDefaultDir);
    EXPECT_EQ(walk.CurrentRemotePath, "/etc");
    EXPECT_EQ(NextWalkPath(walk, "/etc"), "");
    walk = {"/a\\b", false};
    EXPECT_EQ(NextWalkPath(walk, "/a\\b\\c/d"), "/a\\b\\") << "a backslash before a slash";
    EXPECT_EQ(NextWalkPath(walk, "/a\\b\\c"), "/a\\b\\c") << "a backslash alone is no step";
    walk = {"/other", false};
    EXPECT_EQ(NextWalkPath(walk, "/pub"), "/pub") << "not a prefix: straight there";
}

TEST(RemotePathsTest, NodePathsAndJoins) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(NodePathOf({}), "/");
    EXPECT_EQ(NodePathOf({"usr/bin"}), "/usr/bin") << "bin -> usr/bin under the root";
    EXPECT_EQ(NodePathOf({"pub", "data"}), "/pub/data");
    EXPECT_EQ(NodePathOf({"pub", "/srv/data", "x"}), "/srv/data/x");
    EXPECT_EQ(JoinRemotePath("/", "pub"), "/pub") << "never '//'";
    EXPECT_EQ(JoinRemotePath("/pub/", "a b"), "/pub/a b");
    EXPECT_EQ(JoinRemotePath("", "x"), "/x");
    EXPECT_EQ(SplitRemotePath("//pub\\data//x/"), (Names{"pub", "data", "x"}));
    EXPECT_EQ(FileNameOfPath("/a/b c.txt"), "b c.txt");
    EXPECT_EQ(FileNameOfPath("C:\\x\\y"), "y");
    EXPECT_EQ(LastPathSegment("plain"), "plain");
    std::vector<ListingRow> rows(2);
    rows[0].name = rows[0].commandName = "a";
    rows[1].name = "b c -> t";
    rows[1].commandName = "b c";
    rows[1].folder = true;
    const auto items = RemoteItems("/", rows);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].path, "/b c");
    EXPECT_EQ(items[1].name, "b c");
    EXPECT_TRUE(items[1].folder);
    EXPECT_FALSE(items[0].folder);
}

TEST(RemotePathsHostileTest, DownloadNamesStayInTheFolder) {
    const std::vector<std::string> refused = {
        "", ".", "..", "a/../../x", "a\\..\\..\\x", "/etc/passwd", std::string("a\0b", 3), "x/"};
    for (const std::string& name : refused) {
        EXPECT_EQ(DownloadTarget("/tmp/t", name), "") << name;
    }
    EXPECT_EQ(DownloadTarget("/tmp/t", "..."), "/tmp/t/...");
    EXPECT_EQ(DownloadTarget("/tmp/t/", "my file"), "/tmp/t/my file") << "no doubled '/'";
    EXPECT_EQ(DownloadTarget("", "x"), "");
}

} // namespace
} // namespace qm::marlgate
