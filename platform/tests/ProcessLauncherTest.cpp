/*
 * Exercises how programs are started, waited for and chosen on a Linux desktop: splitting a
 * parameter string, detached starts, waits with a limit, xdg-open, and the freedesktop association
 * and MIME tables. Small shell scripts serve as the programs, and PATH or the XDG folders are
 * pointed into a TempDir where installed software could change the outcome. Detached programs
 * report through files, which the tests poll for with WaitUntil.
 */
#include "platform/DesktopAssociation.h"
#include "platform/ProcessLauncher.h"
#include "platform/testing/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace qm::platform;
using qm::testing::ReadFile;
using qm::testing::ReadLines;
using qm::testing::ScopedEnv;
using qm::testing::TempDir;
using qm::testing::WaitUntil;
using qm::testing::WriteArgumentRecorder;
using qm::testing::WriteExecutable;
using qm::testing::WriteFile;

TEST(SplitCommandLine, WindowsQuotingRules) {
    // Backslashes are plain characters unless they run up to a quote. Then each pair gives one
    // backslash, and an odd one left over makes the quote a literal character: a\\\"b gives a\"b,
    // while in "dir\\" the pair gives one backslash and the quote still closes. Inside quotes, a
    // doubled quote stands for one quote. An empty pair of quotes gives an empty argument, and an
    // unclosed quote runs to the end.
    const struct {
        std::string params;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"\"/regserver\"", {"/regserver"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {R"(C:\dir\file)", {R"(C:\dir\file)"}},
        {R"(a\"b)", {"a\"b"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("dir\\" next)", {R"(dir\)", "next"}},
        {R"(trailing\)", {R"(trailing\)"}},
        {"\"open ended", {"open ended"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.params), c.args) << c.params;
}

TEST(StartDetached, ReportsFailedStarts) {
    TempDir dir;
    WriteFile(dir / "plain.txt", "not a program\n");
    WriteExecutable(dir / "ok.sh", "#!/bin/sh\nexit 0\n");
    // The script used with these options can run, so the ENOENT expected for it can only come from
    // the missing folder.
    DetachOptions badFolder;
    badFolder.workingDirectory = dir / "missing";
    // The error is an errno value that reaches the caller even though the program is to run
    // detached. An empty argv is refused with EINVAL, and plain.txt exists but has no execute
    // permission, hence EACCES.
    const struct {
        std::vector<std::string> argv;
        DetachOptions options;
        int error;
    } cases[] = {
        {{}, {}, EINVAL},
        {{(dir / "missing.sh").string()}, {}, ENOENT},
        {{"quillmark-no-such-program"}, {}, ENOENT},
        {{(dir / "plain.txt").string()}, {}, EACCES},
        {{(dir / "ok.sh").string()}, badFolder, ENOENT},
    };
    for (const auto& c : cases) {
        const StartResult r = StartDetached(c.argv, c.options);
        EXPECT_FALSE(r.Started()) << (c.argv.empty() ? "" : c.argv[0]);
        EXPECT_EQ(r.error, c.error) << (c.argv.empty() ? "" : c.argv[0]);
    }
}

TEST(StartDetached, RunsInItsOwnSessionAndFolderWithQuietStreams) {
    TempDir dir;
    const auto folder = dir / "work dir";
    std::filesystem::create_directories(folder);
    // The script writes its folder, the target of its standard error, its session id (field 6 of
    // stat) and its pid, one a line. It fills a temporary name and renames it, so the file the
    // test polls for appears with all four lines in it. Cutting at blanks works because the
    // script's name has none.
    WriteExecutable(dir / "probe.sh", "#!/bin/sh\n"
                                      "{ pwd; readlink /proc/$$/fd/2; cut -d' ' -f6 /proc/$$/stat;"
                                      "  echo $$; } > \"$1.tmp\"\n"
                                      "mv \"$1.tmp\" \"$1\"\n");
    DetachOptions options;
    options.workingDirectory = folder;
    options.newSession = true;
    options.quietStdio = true;
    const auto out = dir / "out";
    const StartResult r = StartDetached({(dir / "probe.sh").string(), out.string()}, options);
    ASSERT_TRUE(r.Started()) << r.error;
    // Not our child: nothing to reap, so it can never linger as our zombie.
    EXPECT_EQ(::waitpid(r.pid, nullptr, WNOHANG), -1);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
    const auto lines = ReadLines(out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], folder.string());
    EXPECT_EQ(lines[1], "/dev/null");
    EXPECT_EQ(lines[2], std::to_string(r.pid)); // session id: it leads its own session
    EXPECT_EQ(lines[3], std::to_string(r.pid));
}

TEST(RunAndWait, WaitsForTheExitCodeWhilePumping) {
    TempDir dir;
    // The short sleep keeps the program alive long enough for the pump callback to be called while
    // waiting.
    WriteExecutable(dir / "three.sh", "#!/bin/sh\nsleep 0.2\nexit 3\n");
    int pumped = 0;
    const RunResult r =
        RunAndWait({(dir / "three.sh").string()}, std::chrono::seconds(20), [&] { ++pumped; });
    ASSERT_TRUE(r.start.Started());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_GT(pumped, 0);

    const RunResult missing = RunAndWait({(dir / "missing").string()}, std::chrono::seconds(1));
    EXPECT_FALSE(missing.start.Started());
    EXPECT_EQ(missing.start.error, ENOENT);
}

TEST(RunAndWait, GivesUpAtTheLimitAndLeavesTheProgramRunning) {
    TempDir dir;
    // exec puts sleep in place of the shell under the same pid, so the kill below ends the sleep
    // itself and leaves no child behind.
    WriteExecutable(dir / "forever.sh", "#!/bin/sh\nexec sleep 60\n");
    const RunResult r = RunAndWait({(dir / "forever.sh").string()}, std::chrono::milliseconds(200));
    ASSERT_TRUE(r.start.Started());
    EXPECT_FALSE(r.exited);
    // Signal 0 delivers nothing and only asks whether the pid still exists.
    EXPECT_EQ(::kill(r.start.pid, 0), 0);
    ::kill(r.start.pid, SIGKILL);
    // The launcher reaps it once it ends.
    EXPECT_TRUE(WaitUntil(
        [&] { return !std::filesystem::exists("/proc/" + std::to_string(r.start.pid)); }));
}

TEST(OpenWithDesktop, PassesOnlyWebAddressesAndPlainFiles) {
    TempDir dir;
    const auto record = dir / "opened";
    WriteArgumentRecorder(dir / "bin/xdg-open", record);
    // The recorder comes first on PATH and so is found in place of an installed xdg-open; the
    // system folders stay for the tools that scripts need.
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    WriteFile(dir / "report.html", "<html></html>");
    // Opening a desktop entry or an executable script could start a program instead of showing a
    // document, so both are expected to be refused.
    WriteFile(dir / "app.desktop", "[Desktop Entry]\nExec=/bin/true\n");
    WriteExecutable(dir / "tool.sh", "#!/bin/sh\n");
    const std::string doc = (dir / "report.html").string();

    // The scheme is recognised in either case and the address is passed on as written. Blanks and
    // line breaks inside an address lead to refusal.
    const struct {
        std::string target;
        std::string passed; // empty: refused
    } cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"HTTP://example.org", "HTTP://example.org"},
        {doc, doc},
        {"ftp://example.org", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"http://example.org/a b", ""},
        {"http://example.org/\n--help", ""},
        {(dir / "tool.sh").string(), ""},
        {(dir / "app.desktop").string(), ""},
        {(dir / "missing.html").string(), ""},
        {dir.path().string(), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Without this, the record of an earlier case would end the wait at once.
        std::filesystem::remove(record);
        EXPECT_EQ(OpenWithDesktop(c.target), !c.passed.empty()) << c.target;
        if (c.passed.empty()) continue;
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); })) << c.target;
        // The recorder writes one argument a line, so an exact match also shows that the opener
        // got a single argument.
        EXPECT_EQ(ReadFile(record), c.passed + "\n");
    }

    // A relative name reaches the opener as an absolute path, never as an option.
    std::filesystem::current_path(dir.path());
    WriteFile(dir / "-h", "text");
    std::filesystem::remove(record);
    EXPECT_TRUE(OpenWithDesktop("-h"));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(ReadFile(record), (dir / "-h").string() + "\n");
    // The current folder belongs to the whole process, so it is moved out of the TempDir before
    // that is removed.
    std::filesystem::current_path("/");
}

TEST(OpenWithDesktop, FailsWithoutAnOpener) {
    TempDir dir;
    // PATH holds nothing but an empty folder, so an xdg-open installed on the machine cannot be
    // found.
    ScopedEnv path("PATH", dir.path().string());
    EXPECT_FALSE(OpenWithDesktop("https://example.org"));
}

TEST(FindHelpViewer, FollowsTheDesktopAssociations) {
    TempDir dir;
    const qm::testing::ScopedXdgDirs xdg(dir.path());
    EXPECT_FALSE(FindHelpViewer());

    // The blank in the folder name makes the test depend on the quotes in the Exec line below
    // being honoured.
    const auto viewer = dir / "help viewer" / "chmview";
    WriteExecutable(viewer, "#!/bin/sh\n");
    WriteExecutable(dir / "other", "#!/bin/sh\n");
    // Installed applications declare the type; the first whose program exists wins.
    WriteFile(dir / "share/applications/mimeinfo.cache",
              "[MIME Cache]\napplication/vnd.ms-htmlhelp=gone.desktop;viewer.desktop;\n");
    // Listed first in the cache, but its program does not exist, so the search has to go on to
    // viewer.desktop.
    WriteFile(dir / "share/applications/gone.desktop",
              "[Desktop Entry]\nExec=/nonexistent/viewer %f\n");
    WriteFile(dir / "share/applications/viewer.desktop",
              "[Desktop Entry]\nName=Help\nExec=\"" + viewer.string() + "\" \"%f\"\n");
    EXPECT_EQ(FindHelpViewer(), viewer);

    // The user's default comes first; the other type name is found as well.
    WriteFile(dir / "data/applications/other.desktop",
              "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nExec=" +
                  (dir / "other").string() + " %u\n");
    WriteFile(dir / "config/mimeapps.list",
              "[Default Applications]\napplication/x-chm=other.desktop\n");
    EXPECT_EQ(FindHelpViewer(), viewer); // vnd.ms-htmlhelp is asked for first
    // The first entry leads to no usable program, so the next one in the list is taken. Its file
    // opens with an action group whose Exec is /bin/false; the expected result shows that the Exec
    // under [Desktop Entry] counts.
    WriteFile(
        dir / "config/mimeapps.list",
        "[Default Applications]\napplication/vnd.ms-htmlhelp=../evil.desktop;other.desktop\n");
    EXPECT_EQ(FindHelpViewer(), dir / "other");
}

TEST(MimeTypeOfName, HeaviestThenLongestPatternCaseIgnored) {
    TempDir dir;
    const qm::testing::ScopedXdgDirs xdg(dir.path());
    EXPECT_FALSE(qm::platform::MimeTypeOfName("a.txt"));
    // Each line holds a weight, a type and a pattern; the comment and the broken line must be
    // skipped without losing the rest. pack.tar.gz matches two patterns of weight 50, and the
    // longer *.tar.gz wins over *.gz.
    WriteFile(dir / "share/mime/globs2",
              "# comment\n50:text/plain:*.txt\n50:text/x-readme:README*\n"
              "50:application/x-compressed-tar:*.tar.gz\n50:application/gzip:*.gz\n"
              "10:text/x-log:*.log\nbroken line\n");
    // For run.log the weight of 80 here beats the 10 in the shared table.
    WriteFile(dir / "data/mime/globs2", "80:text/x-user-log:*.log\n");
    const struct {
        const char* name;
        const char* type; // empty: none
    } rows[] = {
        {"/tmp/x/notes.TXT", "text/plain"},
        {"pack.tar.gz", "application/x-compressed-tar"},
        {"single.gz", "application/gzip"},
        {"run.log", "text/x-user-log"},
        {"README", "text/x-readme"},
        {"program", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A name without a type gives nullopt, which value_or turns into the empty string of the
        // last row.
        EXPECT_EQ(qm::platform::MimeTypeOfName(row.name).value_or(""), row.type);
    }
}
