// Runs of the writer base over a zip archive: the merge answers, cancels and
// failures. A run that does not complete leaves the original byte-identical and no
// temporary file behind.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/testing/ProcessCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

class ZipWriterRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src");
        fs::create_directories(dir_ / "out");
        fs::create_directories(dir_ / "tmp");
    }
    fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
    fs::path Archive() const { return dir_ / "out" / "a.zip"; }
    void Put(const std::string& name, const std::string& bytes) { WriteFile(Src(name), bytes); }
    testing::WriterRun Run(TZip& zip, std::vector<std::string> masks, TSwitch which = swAdd) {
        zip.SetTempDir((dir_ / "tmp").string());
        return RunWriter(zip, Archive(), dir_ / "src", std::move(masks), which);
    }
    testing::WriterRun Run(std::vector<std::string> masks, TSwitch which = swAdd) {
        TZip zip;
        return Run(zip, std::move(masks), which);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : ReadRecords(Archive()).entries)
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // No sources, no archive.
    void StartOver() {
        fs::remove_all(dir_ / "src");
        fs::create_directories(dir_ / "src");
        fs::remove(Archive());
    }
    // Nothing but the archive in its folder, nothing in the temporary folder.
    void ExpectNoLeftovers() const {
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
        for (const auto& e : fs::directory_iterator(dir_ / "out"))
            EXPECT_EQ(e.path(), Archive());
    }

    testing::TempDir dir_;
};

// Switch x state of the file x answers: the entries afterwards and what became of
// the source.
TEST_F(ZipWriterRunTest, MergeTable) {
    enum State { Absent, Same, Different };
    struct Case {
        const char* label;
        TSwitch which;
        State state;
        bool replace, renameDupe;
        int result;
        std::vector<int> errors;
        std::vector<std::string> names;
        bool sourceKept;
    };
    const std::vector<Case> cases = {
        {"add absent", swAdd, Absent, false, false, 1, {}, {"new.txt", "old.txt"}, true},
        {"add same", swAdd, Same, false, false, 0, {msgNothingToDo}, {"old.txt"}, true},
        {"add same renamed", swAdd, Same, false, true, 1, {}, {"old.txt", "old2.txt"}, true},
        {"add different replaced", swAdd, Different, true, false, 1, {}, {"old.txt"}, true},
        {"add different kept", swAdd, Different, false, false, 0, {msgNothingToDo}, {"old.txt"}, true},
        {"refresh absent", swRefresh, Absent, false, false, 0, {msgNothingToDo}, {"old.txt"}, true},
        {"refresh same", swRefresh, Same, false, false, 0, {msgNothingToDo}, {"old.txt"}, true},
        {"refresh different", swRefresh, Different, false, false, 1, {}, {"old.txt"}, true},
        {"move absent", swMove, Absent, false, false, 1, {}, {"new.txt", "old.txt"}, false},
        {"move same", swMove, Same, false, false, 0, {msgNothingToDo}, {"old.txt"}, true},
        {"move different replaced", swMove, Different, true, false, 1, {}, {"old.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartOver();
        Put("old.txt", "old contents");
        ASSERT_EQ(Run({"old.txt"}).result, 1);
        const std::string before = ReadFile(Archive());
        std::string name = "old.txt";
        if (c.state == Absent) name = "new.txt";
        if (c.state != Same) Put(name, "new and longer contents");
        TZip zip;
        zip.OnReplaceFile = [&](TZipCommon&, const std::string&, const std::string&, TDateTime,
                                TDateTime, std::uint32_t, std::uint32_t, int, int,
                                bool& replace) { replace = c.replace; };
        zip.OnRenameDupeFile = [&](TZipCommon&, const std::string&, std::string& newName,
                                   bool& rename) {
            rename = c.renameDupe;
            newName = "old2.txt";
        };
        const auto run = Run(zip, {name}, c.which);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(fs::exists(Src(name)), c.sourceKept);
        if (c.result == 0) {
            EXPECT_EQ(ReadFile(Archive()), before);
        } else {
            EXPECT_TRUE(testing::ReaderPasses(Archive()));
        }
        ExpectNoLeftovers();
    }
}

TEST_F(ZipWriterRunTest, MissingQuestionHandlersGiveTheSafeAnswers) {
    Put("old.txt", "old contents");
    ASSERT_EQ(Run({"old.txt"}).result, 1);
    const std::string before = ReadFile(Archive());
    Put("old.txt", "changed contents, longer");
    const auto run = Run({"old.txt"});
    EXPECT_EQ(run.result, 0);
    // Not replaced, then not renamed; nothing is left to do.
    EXPECT_EQ(run.errors, (std::vector<int>{msgRequiredEventNotAssigned,
                                            msgRequiredEventNotAssigned, msgNothingToDo}));
    EXPECT_EQ(ReadFile(Archive()), before);
}

// Cancelled in the begin question of the third of five new files: the old entries and
// the two files finished before stay.
TEST_F(ZipWriterRunTest, CancelKeepsOldEntriesAndFinishedFiles) {
    Put("old1.txt", "first old");
    Put("old2.txt", testing::MixedBytes(3000));
    ASSERT_EQ(Run({"old*.txt"}).result, 2);
    for (int i = 1; i <= 5; ++i)
        Put("new" + std::to_string(i) + ".txt", testing::MixedBytes(2000, i));
    TZip zip;
    int begun = 0;
    zip.OnBegin = [&](TZipCommon& c, const std::string&, int, bool&) {
        if (++begun == 3) c.SetCancel(true);
    };
    const auto run = Run(zip, {"new*.txt"});
    EXPECT_EQ(run.result, 2);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("old", 0) == 0; }),
              2);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
    ExpectNoLeftovers();
}

TEST_F(ZipWriterRunTest, CancelledDeleteAndRefreshKeepTheOldArchive) {
    Put("a.txt", "alpha");
    Put("b.txt", "bravo");
    ASSERT_EQ(Run({"*.txt"}).result, 2);
    const std::string before = ReadFile(Archive());
    {
        TZip zip;
        zip.OnDeleteFile = [](TZipCommon& c, const std::string&, int, int) { c.SetCancel(true); };
        EXPECT_EQ(Run(zip, {"a.txt"}, swDelete).result, 0);
    }
    EXPECT_EQ(ReadFile(Archive()), before);
    Put("a.txt", "alpha, longer now");
    Put("b.txt", "bravo, longer now");
    {
        TZip zip;
        zip.OnBegin = [](TZipCommon& c, const std::string&, int, bool&) { c.SetCancel(true); };
        EXPECT_EQ(Run(zip, {"*.txt"}, swRefresh).result, 0);
    }
    EXPECT_EQ(ReadFile(Archive()), before);
    ExpectNoLeftovers();
}

// The new archive grows beside the old one under a private name, with the old one's
// mode, and is renamed over it: TempDir stays untouched throughout.
TEST_F(ZipWriterRunTest, TheNewArchiveIsBuiltBesideTheOldOne) {
    Put("a.txt", "alpha");
    ASSERT_EQ(Run({"a.txt"}).result, 1);
    ::chmod(Archive().c_str(), 0600);
    Put("b.txt", "bravo");
    TZip zip;
    std::vector<std::string> seen;
    zip.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) {
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
        for (const auto& e : fs::directory_iterator(dir_ / "out")) {
            seen.push_back(e.path().filename().string());
            if (e.path() != Archive()) {
                EXPECT_EQ(fs::status(e.path()).permissions(), fs::perms(0600));
            }
        }
    };
    EXPECT_EQ(Run(zip, {"b.txt"}).result, 1);
    ASSERT_EQ(seen.size(), 2u);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0].substr(0, 7), ".a.zip.");
    EXPECT_EQ(seen[1], "a.zip");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(fs::status(Archive()).permissions(), fs::perms(0600));
    ExpectNoLeftovers();
}

// A replaced entry whose new file then fails to open stays in the archive.
TEST_F(ZipWriterRunTest, ReplacedEntryStaysWhenItsFileIsNotWritten) {
    Put("a.txt", "alpha");
    Put("b.txt", "bravo");
    ASSERT_EQ(Run({"*.txt"}).result, 2);
    Put("a.txt", "alpha, longer now");
    Put("c.txt", "charlie");
    TZip zip;
    zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                           TDateTime, std::uint32_t, std::uint32_t, int, int,
                           bool& replace) { replace = true; };
    zip.OnBegin = [&](TZipCommon&, const std::string& name, int, bool&) {
        if (name == "a.txt") fs::remove(Src("a.txt"));
    };
    const auto run = Run(zip, {"*.txt"});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), msgErrorOpeningFile), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    TUnZip reader;
    testing::TempDir out;
    testing::RunReader(reader, Archive(), out.path());
    EXPECT_EQ(ReadFile(out / "a.txt"), "alpha");
}

// Built in memory and not written out by the format: the archive stays as it was, no
// file counts, and a move erases nothing.
TEST_F(ZipWriterRunTest, AnArchiveInMemoryThatIsNotWrittenOutChangesNothing) {
    Put("a.txt", "alpha");
    ASSERT_EQ(Run({"a.txt"}).result, 1);
    const std::string before = ReadFile(Archive());
    Put("b.txt", "bravo");
    TZip zip;
    zip.CompressionMethod = cmInMemory;
    EXPECT_EQ(Run(zip, {"b.txt"}, swMove).result, 0);
    EXPECT_TRUE(ReadFile(Archive()) == before);
    EXPECT_TRUE(fs::exists(Src("b.txt")));
    ExpectNoLeftovers();
}

// A move of three new files, one of them (the second begun) troubled: which sources
// are erased, with and without VerifyBeforeDelete. Verified, only a file the committed
// archive holds as it was written is erased; each erase is reported once.
TEST_F(ZipWriterRunTest, MoveErasesOnlyTheFilesWritten) {
    enum Trouble { None, Skipped, Unreadable, ChangedAfterWrite, Cancelled };
    struct Case {
        const char* label;
        bool verify;
        Trouble trouble;
        std::vector<int> notWritten; // positions in begin order, 1-based
        std::vector<int> left;
        std::vector<int> errors;
    };
    const std::vector<Case> cases = {
        {"all written", true, None, {}, {}, {}},
        {"skipped", true, Skipped, {2}, {2}, {}},
        {"unreadable", true, Unreadable, {2}, {2}, {msgErrorOpeningFile}},
        {"changed after written", true, ChangedAfterWrite, {}, {2}, {}},
        {"changed after written, unverified", false, ChangedAfterWrite, {}, {}, {}},
        {"cancelled", true, Cancelled, {2, 3}, {2, 3}, {msgUserCanceled}},
        {"cancelled, unverified", false, Cancelled, {2, 3}, {2, 3}, {msgUserCanceled}},
    };
    const auto has = [](const std::vector<int>& v, int x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StartOver();
        // a.txt also replaces an old entry of its name.
        Put("a.txt", "old alpha");
        ASSERT_EQ(Run({"a.txt"}).result, 1);
        Put("a.txt", "alpha, the new one");
        Put("b.txt", testing::MixedBytes(3000));
        Put("c.txt", "charlie");
        TZip zip;
        zip.VerifyBeforeDelete = c.verify;
        zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                               TDateTime, std::uint32_t, std::uint32_t, int, int,
                               bool& replace) { replace = true; };
        std::vector<std::string> begun;
        std::string held;
        zip.OnBegin = [&](TZipCommon& z, const std::string& name, int, bool& extract) {
            begun.push_back(name);
            if (begun.size() != 2) return;
            if (c.trouble == Skipped) extract = false;
            if (c.trouble == Cancelled) z.SetCancel(true);
            if (c.trouble == Unreadable) {
                held = name;
                fs::rename(Src(name), Src(name + ".held"));
            }
        };
        zip.OnEnd = [&](TZipCommon&, const std::string& name, bool) {
            if (!held.empty()) fs::rename(Src(held + ".held"), Src(held));
            held.clear();
            if (c.trouble == ChangedAfterWrite && begun.size() == 2 && name == begun[1])
                Put(name, "changed since it was written");
        };
        std::vector<std::string> erased;
        std::vector<int> positions;
        zip.OnDeleteFile = [&](TZipCommon&, const std::string& name, int at, int count) {
            // The replaced old entry is reported by its stored name.
            if (name == "a.txt") return;
            erased.push_back(fs::path(name).filename().string());
            positions.push_back(at);
            EXPECT_EQ(count, 3 - static_cast<int>(c.left.size()));
        };
        const auto run = Run(zip, {"*.txt"}, swMove);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.result, 3 - static_cast<int>(c.notWritten.size()));
        // Cancelled at the second, the third is never begun.
        ASSERT_EQ(begun.size(), c.trouble == Cancelled ? 2u : 3u);
        begun.resize(3);
        if (begun[2].empty()) {
            for (const char* n : {"a.txt", "b.txt", "c.txt"})
                if (std::find(begun.begin(), begun.end(), n) == begun.end()) begun[2] = n;
        }
        std::vector<std::string> names{"a.txt"}, expectErased;
        for (int i = 1; i <= 3; ++i) {
            const std::string& name = begun[static_cast<size_t>(i - 1)];
            if (!has(c.notWritten, i) && name != "a.txt") names.push_back(name);
            EXPECT_EQ(fs::exists(Src(name)), has(c.left, i)) << name;
            if (!has(c.left, i)) expectErased.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(), names);
        std::sort(erased.begin(), erased.end());
        std::sort(expectErased.begin(), expectErased.end());
        EXPECT_EQ(erased, expectErased);
        std::sort(positions.begin(), positions.end());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions[i], static_cast<int>(i));
        EXPECT_TRUE(testing::ReaderPasses(Archive()));
        ExpectNoLeftovers();
    }
}

// Runs the writer in a child whose files may not grow past limit bytes; the child's
// result, or -1 when it did not exit normally.
int AddUnderFileSizeLimit(const fs::path& archive, const fs::path& root, const fs::path& temp,
                          rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        TZip zip;
        zip.SetTempDir(temp.string());
        const auto run = RunWriter(zip, archive, root, {"big.bin"});
        ::_exit(run.result);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run of many small files: their writes reach the archive in large blocks, and the
// deflate state is not built and freed (its memory handed back and faulted in again)
// per entry.
TEST_F(ZipWriterRunTest, ManySmallFilesCostNoWriteOrFreshMemoryEach) {
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i)
        Put("f" + std::to_string(i) + ".txt", testing::Words(300 + i * 7 % 2500, i));
    const testing::ProcessCounts before = testing::CountsNow();
    if (before.writes < 0) GTEST_SKIP() << "no /proc/self/io";
    const testing::WriterRun run = Run({"*.txt"});
    const testing::ProcessCounts after = testing::CountsNow();
    ASSERT_EQ(run.result, kFiles);
    EXPECT_LT(after.writes - before.writes, kFiles / 10);
    EXPECT_LT(after.faults - before.faults, kFiles * 3);
    TUnZip reader;
    const testing::ReaderRun back = testing::RunReader(reader, Archive(), dir_ / "back");
    EXPECT_EQ(back.verdicts.size(), static_cast<size_t>(kFiles));
    EXPECT_TRUE(back.AllPassed());
    EXPECT_TRUE(testing::TreeDifferences(testing::Tree(dir_ / "src"), testing::Tree(dir_ / "back")).empty());
}

// Writes that fail while the old entry, the new entry, the directory or the end
// record are written.
TEST_F(ZipWriterRunTest, FailedWritesLeaveTheOriginalByteIdentical) {
    Put("keep.txt", testing::MixedBytes(20000));
    ASSERT_EQ(Run({"keep.txt"}).result, 1);
    const std::string before = ReadFile(Archive());
    Put("big.bin", testing::NoiseBytes(60000));
    // The size of the archive a run that may write it ends with.
    fs::copy_file(Archive(), dir_ / "whole.zip");
    TZip probe;
    ASSERT_EQ(RunWriter(probe, dir_ / "whole.zip", dir_ / "src", {"big.bin"}).result, 1);
    const auto whole = static_cast<rlim_t>(fs::file_size(dir_ / "whole.zip"));
    fs::remove(dir_ / "whole.zip");
    const auto size = static_cast<rlim_t>(before.size());
    for (const rlim_t limit : {size / 2, size + 100, whole - 100, whole - 1}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(AddUnderFileSizeLimit(Archive(), dir_ / "src", dir_ / "tmp", limit), 0);
        EXPECT_TRUE(ReadFile(Archive()) == before);
        ExpectNoLeftovers();
    }
}

// A full disk where the archive lives (a small memory file system in a namespace of
// our own): the finished archive cannot be put in place. "Disk full" is reported
// once, and the old archive and its folder are as they were.
TEST_F(ZipWriterRunTest, FullDiskAtTheArchive) {
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    if (testing::RunCommand({"unshare", "-rm", "true"}).exitCode != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    Put("hi.txt", "hi");
    Put("noise.bin", testing::NoiseBytes(250000));
    const std::string script = R"sh(
        set -e
        mount -t tmpfs -o size=200k tmpfs "$1/out"
        cd "$1/src"
        "$2" add ../out/a.zip hi.txt > /dev/null
        before=$(cat ../out/a.zip | od -An -tx1)
        set +e
        "$2" add ../out/a.zip noise.bin 2>&1 > /dev/null
        echo "status $?"
        [ "$before" = "$(cat ../out/a.zip | od -An -tx1)" ] && echo unchanged
        ls -A ../out
    )sh";
    const auto run = testing::RunCommand(
        {"unshare", "-rm", "sh", "-c", script, "sh", dir_.path().string(), arctool});
    EXPECT_EQ(run.output, "Disk full: ../out/a.zip\nstatus 1\nunchanged\na.zip\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

} // namespace
} // namespace qm
