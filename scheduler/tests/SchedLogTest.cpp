/*
 * Checks the log writer on real files: the exact bytes it appends, its silence when the folder is
 * missing, and whole lines when two processes write at once.
 */
#include "scheduler/SchedLog.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::testing;

TEST(WriteSchedLog, CreatesAMissingLogAndAppendsWithCrLf) {
    TempDir dir;
    // The message's own leading line break is kept, so an empty line precedes it in the file; the
    // writer adds only the closing CR LF.
    WriteSchedLog(dir.path(),
                  "\r\nMarch 5 2027 02:07 PM Site: shop Send Report to a Folder c:\\temp ");
    WriteSchedLog(dir.path(), "Run completed");
    EXPECT_EQ(ReadFile(dir / "SchedLog.log"),
              "\r\nMarch 5 2027 02:07 PM Site: shop Send Report to a Folder c:\\temp \r\n"
              "Run completed\r\n");
}

TEST(WriteSchedLog, LosesTheLineSilentlyWhenTheFolderIsMissing) {
    TempDir dir;
    EXPECT_NO_THROW(WriteSchedLog(dir / "missing", "lost"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WriteSchedLog, LinesOfTwoWritersNeverInterleave) {
    TempDir dir;
    constexpr int kLines = 1000;
    // The long tail makes a torn or mixed line visible, since each line must end with it in full.
    const std::string padding(200, '.');
    std::vector<pid_t> children;
    for (const char* writer : {"A", "B"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it neither goes on with the test nor runs the exit
        // handlers copied from the parent.
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i)
                WriteSchedLog(dir.path(), writer + std::to_string(i) + padding);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Both writers must have ended before the log is read.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::string log = ReadFile(dir / "SchedLog.log");
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos < log.size()) {
        const auto eol = log.find("\r\n", pos);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = log.substr(pos, eol - pos);
        ASSERT_TRUE(line.size() > padding.size() && line.ends_with(padding) &&
                    (line[0] == 'A' || line[0] == 'B'))
            << line;
        seen.insert(line);
        pos = eol + 2;
    }
    // The lines differ by writer and number, so a lost one makes the set smaller than 2000.
    EXPECT_EQ(seen.size(), 2u * kLines);
}
