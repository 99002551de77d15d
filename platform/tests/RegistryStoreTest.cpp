/*
 * Checks a registry kept as a text file, with each test working on its own file in a temporary
 * folder. Values go in through Write and come back through Read, and where the stored form matters
 * the raw file is compared as well. The last but one test has several processes share a single
 * file, so it covers updates made through separate store objects. The path test needs no file and
 * works through the process environment instead.
 */
#include "platform/RegistryStore.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm::platform;
using namespace qm::testing;

namespace {
constexpr auto LM = Hive::LocalMachine;
}

TEST(RegistryStore, MissingFileGivesNothingAndWriteCreatesIt) {
    TempDir dir;
    // The folder "sub" does not exist yet, so the first Write has to make the folder as well as
    // the file.
    RegistryStore reg(dir / "sub" / "registry.reg");
    EXPECT_EQ(reg.Read(LM, "SOFTWARE\\Quillmark\\QTRMControl", "Skin"), std::nullopt);
    ASSERT_TRUE(reg.Write(LM, "SOFTWARE\\Quillmark\\QTRMControl", "Skin", "Blue"));
    EXPECT_EQ(reg.Read(LM, "SOFTWARE\\Quillmark\\QTRMControl", "Skin"), "Blue");
    EXPECT_EQ(reg.Read(Hive::CurrentUser, "SOFTWARE\\Quillmark\\QTRMControl", "Skin"),
              std::nullopt);
}

TEST(RegistryStore, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
    TempDir dir;
    RegistryStore reg(dir / "registry.reg");
    ASSERT_TRUE(reg.Write(LM, "SOFTWARE\\Quillmark\\QTRMControl", "Bellcrate_Width", "800"));
    // The key differs in case and ends in a backslash, yet it must reach the value written above.
    // The file then holds one entry, spelled as first written, with 900 in place of 800.
    ASSERT_TRUE(reg.Write(LM, "software\\quillmark\\qtrmcontrol\\", "BELLCRATE_WIDTH", "900"));
    EXPECT_EQ(reg.Read(LM, "\\Software\\QUILLMARK\\QTRMControl", "bellcrate_width"), "900");
    EXPECT_EQ(ReadFile(reg.File()),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmark\\QTRMControl]\n"
              "\"Bellcrate_Width\"=\"900\"\n");
}

TEST(RegistryStore, ValuesRoundTripEveryByte) {
    TempDir dir;
    RegistryStore reg(dir / "registry.reg");
    std::string all;
    // Counting starts at 1, so the string holds the 255 byte values other than NUL, among them
    // quotes, backslashes and line breaks that the text format has to escape.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string values[] = {"", "a\"b\\c", "line1\r\nline2", all, "[not a key]"};
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(reg.Write(LM, "K", "v" + std::to_string(i), values[i]));
    // Reading starts only after the last write, so a value that spoils its neighbours in the file
    // shows up here.
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reg.Read(LM, "K", "v" + std::to_string(i)), values[i]) << i;
}

TEST(RegistryStore, DeleteValue) {
    TempDir dir;
    RegistryStore reg(dir / "registry.reg");
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_TRUE(reg.Write(Hive::CurrentUser, run, "Quillmark Scheduler", "/opt/q/tarnmod"));
    ASSERT_TRUE(reg.Write(Hive::CurrentUser, run, "Other", "x"));
    EXPECT_TRUE(reg.DeleteValue(Hive::CurrentUser, run, "quillmark scheduler"));
    // Deleting a value that does not exist counts as success.
    EXPECT_TRUE(reg.DeleteValue(Hive::CurrentUser, run, "never there"));
    EXPECT_EQ(reg.Read(Hive::CurrentUser, run, "Quillmark Scheduler"), std::nullopt);
    EXPECT_EQ(reg.Read(Hive::CurrentUser, run, "Other"), "x");
}

TEST(RegistryStore, UnparsableFileReadsEmptyAndIsNeverOverwritten) {
    TempDir dir;
    const auto file = dir / "registry.reg";
    // The first two lines are well formed and only the third is not. One bad line makes the whole
    // file unreadable, so even Skin is not found.
    const std::string garbage = "[HKEY_LOCAL_MACHINE\\K]\n\"Skin\"=\"Blue\"\nthis is not a value\n";
    WriteFile(file, garbage);
    RegistryStore reg(file);
    EXPECT_EQ(reg.Read(LM, "K", "Skin"), std::nullopt);
    // Changes are refused too, because saving the empty view would wipe out the text that could
    // not be parsed.
    EXPECT_FALSE(reg.Write(LM, "K", "Skin", "Red"));
    EXPECT_FALSE(reg.DeleteValue(LM, "K", "Skin"));
    EXPECT_EQ(ReadFile(file), garbage);
}

TEST(RegistryStore, RefusesKeyPathsWithControlBytes) {
    TempDir dir;
    RegistryStore reg(dir / "registry.reg");
    EXPECT_FALSE(reg.Write(LM, "A\nB", "x", "y"));
    EXPECT_FALSE(std::filesystem::exists(reg.File()));
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const auto file = dir / "registry.reg";
    constexpr int kWriters = 3, kValues = 200;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, which skips the destructors and exit handlers copied
        // from the parent, so it cannot clean up state the parent still uses.
        if (pid == 0) {
            RegistryStore reg(file);
            bool ok = true;
            // Write stands before "&& ok", so the remaining values are still written after one has
            // failed.
            for (int i = 0; i < kValues; ++i)
                ok = reg.Write(LM, "SOFTWARE\\Quillmark\\W" + std::to_string(w),
                               "v" + std::to_string(i), std::to_string(w * 1000 + i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryStore reg(file);
    // Numbers do not repeat between writers because i stays below 1000: writer 2 stores 2005 under
    // v5. A full result is 3 * 200 = 600 matches.
    int found = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i)
            found += reg.Read(LM, "SOFTWARE\\Quillmark\\W" + std::to_string(w),
                              "v" + std::to_string(i)) == std::to_string(w * 1000 + i);
    EXPECT_EQ(found, kWriters * kValues);
}

TEST(RegistryStore, DefaultPathFollowsEnvironment) {
    ::setenv("QUILLMARK_REGISTRY", "/x/own.reg", 1);
    EXPECT_EQ(RegistryStore::DefaultPath(), "/x/own.reg");
    ::unsetenv("QUILLMARK_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // This variable names a folder, so the store's own subpath is added, while the one above is
    // taken as the complete file path.
    EXPECT_EQ(RegistryStore::DefaultPath(), "/cfg/quillmark/registry.reg");
}
