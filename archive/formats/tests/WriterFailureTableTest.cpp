// Every writer against the failures a new user meets: a missing or unreadable source,
// a full disk and SIGTERM through arctool (exit status, message, the archive's bytes or
// exactly the good files added, no temporary file left), and a source whose size
// changes while it is read, through the writers themselves.
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/cab/MakeCab.h"
#include "archive/formats/gzip/GZip.h"
#include "archive/formats/lha/Lha.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/testing/WriterRun.h"
#include "archive/formats/uu/UUEncode.h"
#include "archive/formats/zip/Zip.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

enum class Kind {
    Archive, // one archive, its entries listed by arctool
    Gzip,    // one gzip file per source, beside the named one
    Encoder  // one text from one source
};

struct Writer {
    const char* archive;
    Kind kind;
};

const Writer kWriters[] = {
    {"a.zip", Kind::Archive}, {"a.jar", Kind::Archive}, {"a.lzh", Kind::Archive},
    {"a.bh", Kind::Archive},  {"a.tar", Kind::Archive}, {"a.tgz", Kind::Archive},
    {"a.cab", Kind::Archive}, {"x.gz", Kind::Gzip},     {"o.uue", Kind::Encoder},
    {"o.xxe", Kind::Encoder}, {"o.b64", Kind::Encoder},
};

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string Sha256(const fs::path& file) {
    const testing::CommandResult r = testing::RunCommand({"sha256sum", file.string()});
    return r.output.substr(0, 64);
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct Exit {
    bool signalled = false;
    int code = -1; // exit status, or the signal's number
    std::string err;
};

// arctool with argv, run in folder with TMPDIR set; as user nobody when asked (only
// where the test runs as root). Started, not waited for.
class Arctool {
public:
    Arctool(const fs::path& folder, const fs::path& tmp, std::vector<std::string> args,
            bool asNobody = false)
        : errFile_(tmp.parent_path() / "stderr") {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        argv.push_back(std::getenv("QM_ARCTOOL"));
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(err, 2);
            ::dup2(null, 1);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            std::vector<char*> raw;
            for (std::string& a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    pid_t Pid() const { return pid_; }
    Exit Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        Exit e;
        e.signalled = WIFSIGNALED(status);
        e.code = e.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
        e.err = ReadFile(errFile_);
        return e;
    }

private:
    fs::path errFile_;
    pid_t pid_ = -1;
};

Exit RunArctool(const fs::path& folder, const fs::path& tmp, std::vector<std::string> args,
         bool asNobody = false) {
    return Arctool(folder, tmp, std::move(args), asNobody).Wait();
}

// Entry names arctool lists (tar those of a .tgz, whose gzip member arctool lists),
// sorted.
std::vector<std::string> Listed(const fs::path& archive) {
    std::vector<std::string> names;
    const std::vector<std::string> command =
        archive.extension() == ".tgz"
            ? std::vector<std::string>{"tar", "tzf", archive.string()}
            : std::vector<std::string>{std::getenv("QM_ARCTOOL"), "list", archive.string()};
    std::istringstream lines(testing::RunCommand(command).output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("total\t", 0) != 0) names.push_back(line.substr(0, line.find('\t')));
    std::sort(names.begin(), names.end());
    return names;
}

class WriterFailureTable : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        fs::create_directories(src());
        fs::create_directories(out());
        fs::create_directories(tmp());
        WriteFile(src() / "old.txt", "the old entry\n");
        WriteFile(src() / "good.txt", std::string(5000, 'g'));
        WriteFile(src() / "unreadable.txt", "secret\n");
        // Open to the user the unreadable rows run as.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
        fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
        fs::permissions(src() / "unreadable.txt", fs::perms::none);
    }
    fs::path src() const { return dir / "src"; }
    fs::path out() const { return dir / "out"; }
    fs::path tmp() const { return dir / "tmp"; }
    // The file a row watches: the archive, the gzip file of good.txt, or the text.
    static fs::path Watched(const Writer& w, const fs::path& folder) {
        return w.kind == Kind::Gzip ? folder / "good.gz" : folder / w.archive;
    }
    // The state before a failing run: an archive holding old.txt, a gzip file of
    // good.txt, a text of old.txt.
    void Prepare(const Writer& w, const fs::path& folder) {
        const std::string source = w.kind == Kind::Gzip ? "good.txt" : "old.txt";
        const Exit made = RunArctool(src(), tmp(), {"add", (folder / w.archive).string(), source});
        ASSERT_EQ(made.code, 0) << made.err;
        ASSERT_TRUE(fs::exists(Watched(w, folder)));
    }
    testing::TempDir dir;
};

// A missing source and one that cannot be read: each is reported by name, the run ends
// with status 1 and the good source is added all the same; the encoder, whose one
// source it is, keeps its old text.
TEST_F(WriterFailureTable, MissingAndUnreadableSourcesAreReportedAndTheGoodOnesAdded) {
    const bool root = ::geteuid() == 0;
    struct Failure {
        const char* source;
        const char* message;
    };
    const Failure failures[] = {{"missing.txt", "File not found: "},
                                {"unreadable.txt", "Error opening file: "}};
    for (const Writer& w : kWriters)
        for (const Failure& f : failures) {
            SCOPED_TRACE(std::string(w.archive) + " " + f.source);
            fs::remove_all(out());
            fs::create_directories(out());
            fs::permissions(out(), fs::perms::all);
            Prepare(w, out());
            const std::string before = Sha256(Watched(w, out()));
            const std::set<std::string> names = Names(out());
            std::vector<std::string> args = {"add", (out() / w.archive).string()};
            if (w.kind != Kind::Encoder) args.push_back("good.txt");
            args.push_back(f.source);
            const Exit e = RunArctool(src(), tmp(), args, root);
            EXPECT_FALSE(e.signalled);
            EXPECT_EQ(e.code, 1);
            // The encoder names its one source as it was given.
            const std::string named = w.kind == Kind::Encoder
                                          ? std::string("Error opening file: ") + f.source
                                          : f.message + (src() / f.source).string();
            EXPECT_NE(e.err.find(named), std::string::npos) << e.err;
            EXPECT_EQ(Names(out()), names);
            EXPECT_TRUE(Names(tmp()).empty());
            if (w.kind == Kind::Archive)
                EXPECT_EQ(Listed(out() / w.archive),
                          (std::vector<std::string>{"good.txt", "old.txt"}));
            else
                EXPECT_EQ(Sha256(Watched(w, out())), before);
        }
}

// An add in the archive's own folder whose mask matches the archive: every file but the
// archive is stored.
TEST_F(WriterFailureTable, AMaskMatchingTheArchiveItselfLeavesItOut) {
    for (const Writer& w : kWriters) {
        if (w.kind != Kind::Archive) continue;
        SCOPED_TRACE(w.archive);
        fs::remove_all(out());
        fs::create_directories(out());
        Prepare(w, out());
        fs::copy_file(src() / "good.txt", out() / "good.txt");
        const Exit e = RunArctool(out(), tmp(), {"add", w.archive, "*"});
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(Listed(out() / w.archive), (std::vector<std::string>{"good.txt", "old.txt"}));
        EXPECT_EQ(Names(out()), (std::set<std::string>{w.archive, "good.txt"}));
        EXPECT_TRUE(Names(tmp()).empty());
    }
}

// An archive in a folder the user may not write to: refused with a message and status
// 1, nothing left anywhere.
TEST_F(WriterFailureTable, AWriteIntoAReadOnlyFolderIsReported) {
    const bool root = ::geteuid() == 0;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.archive);
        fs::permissions(out(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(out());
        fs::create_directories(out());
        fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        const std::string source = w.kind == Kind::Encoder ? "old.txt" : "good.txt";
        const Exit e = RunArctool(src(), tmp(), {"add", (out() / w.archive).string(), source}, root);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("Error opening file: "), std::string::npos) << e.err;
        EXPECT_TRUE(Names(out()).empty());
        EXPECT_TRUE(Names(tmp()).empty());
    }
    fs::permissions(out(), fs::perms::owner_all, fs::perm_options::add);
}

// A disk that fills up while the new archive is written: "Disk full", status 1, the
// old archive byte for byte, nothing else left on the disk or in the temporary folder.
TEST_F(WriterFailureTable, AFullDiskLeavesTheArchiveAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path full = dir / "full";
    fs::create_directories(full);
    ASSERT_EQ(::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k"), 0) << "mount failed";
    const std::unique_ptr<const char, void (*)(const char*)> unmount(
        full.c_str(), [](const char* p) { ::umount2(p, MNT_DETACH); });
    WriteFile(src() / "big.bin", RandomBytes(600 * 1024, 7));
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.archive);
        for (const auto& e : fs::directory_iterator(full))
            fs::remove_all(e.path());
        Prepare(w, full);
        const std::string before = Sha256(Watched(w, full));
        const std::set<std::string> names = Names(full);
        std::vector<std::string> args = {"add", (full / w.archive).string(), "big.bin"};
        const Exit e = RunArctool(src(), tmp(), args);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("Disk full"), std::string::npos) << e.err;
        EXPECT_EQ(Sha256(Watched(w, full)), before);
        EXPECT_EQ(Names(full), names);
        EXPECT_TRUE(Names(tmp()).empty());
    }
}

// SIGTERM while a large source is stored: the program ends by the signal, the archive
// is as it was and no temporary file is left beside it or in the temporary folder.
TEST_F(WriterFailureTable, SigtermMidRunLeavesNoTemporaryFile) {
    {
        std::ofstream huge(src() / "huge.bin");
    }
    fs::resize_file(src() / "huge.bin", 1ll << 30);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.archive);
        fs::remove_all(out());
        fs::create_directories(out());
        for (const auto& e : fs::directory_iterator(tmp()))
            fs::remove_all(e.path());
        Prepare(w, out());
        const std::string before = Sha256(Watched(w, out()));
        const std::set<std::string> names = Names(out());
        Arctool run(src(), tmp(), {"add", (out() / w.archive).string(), "huge.bin"});
        // Killed once the run has made its first temporary file.
        const bool begun = testing::WaitUntil(
            [&] { return Names(out()) != names || !Names(tmp()).empty(); });
        ::kill(run.Pid(), SIGTERM);
        const Exit e = run.Wait();
        ASSERT_TRUE(begun);
        EXPECT_TRUE(e.signalled) << e.code << " " << e.err;
        EXPECT_EQ(e.code, SIGTERM);
        EXPECT_EQ(Sha256(Watched(w, out())), before);
        EXPECT_EQ(Names(out()), names);
        EXPECT_TRUE(Names(tmp()).empty());
    }
}

// A delete that matches nothing, comments over 65,535 bytes and an archive comment holding
// the end record's signature are refused by name with
// status 1, the archive as it was; a delete that matches in part deletes that part.
TEST_F(WriterFailureTable, UnmatchedDeletesAndLongCommentsAreRefused) {
    const std::string longText(65536, 'c');
    struct Row {
        const char* archive;
        std::vector<std::string> command; // before the archive, and after it
        std::vector<std::string> after;
        const char* message;
        std::vector<std::string> entries; // listed afterwards
    };
    const Row rows[] = {
        {"a.zip", {"delete"}, {"nomatch"}, "File not found: nomatch", {"old.txt"}},
        {"a.tar", {"delete"}, {"nomatch*"}, "File not found: nomatch*", {"old.txt"}},
        {"a.lzh", {"delete"}, {"old.txt", "nomatch"}, "File not found: nomatch", {}},
        {"a.zip", {"comment"}, {longText}, "Invalid comment header: ", {"old.txt"}},
        {"a.zip", {"comment", "--entry", "old.txt"}, {longText}, "Invalid comment header: ",
         {"old.txt"}},
        // Readers would take the signature for the end record.
        {"a.zip", {"comment"}, {std::string("see PK\5\6 here", 14)}, "Invalid comment header: ",
         {"old.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive + (" " + row.command[0]));
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path archive = out() / row.archive;
        ASSERT_EQ(RunArctool(src(), tmp(), {"add", archive.string(), "old.txt"}).code, 0);
        const std::string before = Sha256(archive);
        std::vector<std::string> args = row.command;
        args.push_back(archive.string());
        args.insert(args.end(), row.after.begin(), row.after.end());
        const Exit e = RunArctool(src(), tmp(), args);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find(row.message), std::string::npos) << e.err;
        if (row.entries.empty()) continue;
        EXPECT_EQ(Sha256(archive), before);
        EXPECT_EQ(Listed(archive), row.entries);
    }
}

// What a run could not do is named, status 1: a wildcard that matched no file, an
// archive that is read-only (left as it was); a .tar.gz by the name it was given, never by
// the tar built for it in the temporary folder.
TEST_F(WriterFailureTable, WhatARunCouldNotDoIsNamedAsGiven) {
    struct Row {
        const char* archive;
        std::vector<std::string> command; // the archive follows the first word
        bool readOnly;
        std::string message; // before the archive's path when it ends in '@'
    };
    const std::string none = "File not found: " + (src() / "*.none").string();
    const Row rows[] = {
        {"a.zip", {"add", "*.none"}, false, none},
        {"a.tar", {"add", "good.txt", "*.none"}, false, none},
        {"a.tgz", {"add", "*.none"}, false, none},
        {"a.tgz", {"delete", "nomatch"}, false, "Nothing to do: @"},
        {"a.zip", {"add", "good.txt"}, true, "File is read-only: @"},
        {"a.tgz", {"delete", "old.txt"}, true, "File is read-only: @"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive + ::testing::PrintToString(row.command));
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path archive = out() / row.archive;
        Prepare({row.archive, Kind::Archive}, out());
        if (row.readOnly) fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read);
        const std::string before = Sha256(archive);
        std::vector<std::string> args = row.command;
        args.insert(args.begin() + 1, archive.string());
        const Exit e = RunArctool(src(), tmp(), args);
        EXPECT_EQ(e.code, 1);
        const std::string message = row.message.back() == '@'
                                        ? row.message.substr(0, row.message.size() - 1) + archive.string()
                                        : row.message;
        EXPECT_NE(e.err.find(message), std::string::npos) << e.err;
        EXPECT_EQ(e.err.find(tmp().string()), std::string::npos) << e.err;
        if (row.command.size() < 3) {
            EXPECT_EQ(Sha256(archive), before);
        }
        EXPECT_TRUE(Names(tmp()).empty());
    }
}

// A password for a type that cannot encipher its entries is refused (status 1, named),
// nothing written: the data would otherwise be stored in the clear.
TEST_F(WriterFailureTable, APasswordForATypeWithoutEncryptionIsRefused) {
    struct Row {
        const char* archive;
        bool refused;
    };
    const Row rows[] = {{"a.tar", true},  {"a.tgz", true},  {"x.gz", true}, {"a.lzh", true},
                        {"a.cab", true},  {"a.zip", false}, {"a.bh", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        const Writer w{row.archive, std::string(row.archive) == "x.gz" ? Kind::Gzip : Kind::Archive};
        fs::remove_all(out());
        fs::create_directories(out());
        Prepare(w, out());
        const std::string before = Sha256(Watched(w, out()));
        const Exit e = RunArctool(src(), tmp(), {"add", "--password", "pw",
                                                 (out() / row.archive).string(), "good.txt"});
        if (!row.refused) {
            EXPECT_EQ(e.code, 0) << e.err;
            continue;
        }
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("Invalid or unsupported archive type for this operation: "),
                  std::string::npos) << e.err;
        EXPECT_NE(e.err.find(" (encryption)"), std::string::npos) << e.err;
        EXPECT_EQ(Sha256(Watched(w, out())), before);
        EXPECT_TRUE(Names(tmp()).empty());
    }
}

// An archive reached through a symbolic link: the change goes into the archive the link
// points to, and the link stays.
TEST_F(WriterFailureTable, EditsThroughASymbolicLinkReachTheArchive) {
    struct Row {
        const char* archive;
        std::vector<std::string> command; // before the archive, and after it
        std::vector<std::string> after;
        std::vector<std::string> entries;
    };
    const std::vector<std::string> both = {"good.txt", "old.txt"};
    const Row rows[] = {
        {"a.zip", {"add"}, {"good.txt"}, both},   {"a.jar", {"add"}, {"good.txt"}, both},
        {"a.lzh", {"add"}, {"good.txt"}, both},   {"a.bh", {"add"}, {"good.txt"}, both},
        {"a.tar", {"add"}, {"good.txt"}, both},   {"a.tgz", {"add"}, {"good.txt"}, both},
        {"a.cab", {"add"}, {"good.txt"}, both},
        {"a.zip", {"delete"}, {"old.txt"}, {"good.txt"}},
        {"a.lzh", {"delete"}, {"old.txt"}, {"good.txt"}},
        {"a.tar", {"delete"}, {"old.txt"}, {"good.txt"}},
        {"a.bh", {"delete"}, {"old.txt"}, {"good.txt"}},
        {"a.zip", {"comment"}, {"a new comment"}, {"old.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive + (" " + row.command[0]));
        fs::remove_all(out());
        fs::create_directories(out() / "real");
        const fs::path real = out() / "real" / row.archive;
        const fs::path link = out() / row.archive;
        ASSERT_EQ(RunArctool(src(), tmp(), {"add", real.string(), "old.txt"}).code, 0);
        fs::create_symlink(fs::path("real") / row.archive, link);
        // Two entries, so that a delete leaves an archive.
        if (row.command[0] == "delete") {
            ASSERT_EQ(RunArctool(src(), tmp(), {"add", real.string(), "good.txt"}).code, 0);
        }
        const std::string before = Sha256(real);
        std::vector<std::string> args = row.command;
        args.push_back(link.string());
        args.insert(args.end(), row.after.begin(), row.after.end());
        const Exit e = RunArctool(src(), tmp(), args);
        EXPECT_EQ(e.code, 0) << e.err;
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("real") / row.archive);
        EXPECT_NE(Sha256(real), before);
        EXPECT_EQ(Listed(real), row.entries);
        EXPECT_EQ(Names(out() / "real"), std::set<std::string>{row.archive});
        EXPECT_EQ(Names(out()), (std::set<std::string>{row.archive, "real"}));
        if (row.command[0] == "comment") {
            const testing::CommandResult shown =
                testing::RunCommand({std::getenv("QM_ARCTOOL"), "comment", real.string()});
            EXPECT_EQ(shown.output, "a new comment");
        }
    }
}

// A recursive add follows a link to a folder and stores its files under the link's name,
// as Info-ZIP does (no writer here stores links); a link back into the tree, a FIFO and
// other files without contents are reported by name and left out, status 1.
TEST_F(WriterFailureTable, ARecursiveAddFollowsFolderLinksAndNamesWhatItLeavesOut) {
    fs::create_directories(src() / "tree/full");
    fs::create_directories(src() / "elsewhere");
    WriteFile(src() / "tree/full/x.txt", "x\n");
    WriteFile(src() / "elsewhere/in.txt", "in\n");
    fs::create_directory_symlink("../elsewhere", src() / "tree/linked");
    fs::create_directory_symlink("..", src() / "tree/full/loop");
    ASSERT_EQ(::mkfifo((src() / "tree/fifo").c_str(), 0644), 0);
    for (const char* archive : {"r.zip", "r.jar", "r.lzh", "r.bh", "r.tar", "r.cab"}) {
        SCOPED_TRACE(archive);
        const fs::path path = out() / archive;
        const Exit e = RunArctool(src(), tmp(), {"add", "--recurse", path.string(), "tree"});
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("Unknown file type: " + (src() / "tree/fifo").string()),
                  std::string::npos) << e.err;
        EXPECT_NE(e.err.find("Too many nested dirs: " + (src() / "tree/full/loop").string()),
                  std::string::npos) << e.err;
        std::vector<std::string> files;
        for (const std::string& name : Listed(path))
            if (name.back() != '/') files.push_back(name);
        EXPECT_EQ(files, (std::vector<std::string>{"tree/full/x.txt", "tree/linked/in.txt"}));
    }
}

// A folder named without --recurse is named as left out, status 1; the files named
// with it are added, and alone it makes no archive.
TEST_F(WriterFailureTable, AFolderNamedWithoutRecurseIsNamed) {
    WriteFile(src() / "dir" / "in.txt", "in\n");
    struct Row {
        std::vector<std::string> sources;
        std::vector<std::string> entries; // none: no archive
    };
    const Row rows[] = {{{"dir", "good.txt"}, {"good.txt"}}, {{"dir"}, {}}};
    for (const char* archive : {"r.zip", "r.jar", "r.lzh", "r.bh", "r.tar", "r.tgz", "r.cab"})
        for (const Row& row : rows) {
            SCOPED_TRACE(archive + ::testing::PrintToString(row.sources));
            fs::remove_all(out());
            fs::create_directories(out());
            const fs::path path = out() / archive;
            std::vector<std::string> args = {"add", path.string()};
            args.insert(args.end(), row.sources.begin(), row.sources.end());
            const Exit e = RunArctool(src(), tmp(), args);
            EXPECT_EQ(e.code, 1);
            EXPECT_NE(e.err.find("dir: is a folder; use --recurse"), std::string::npos) << e.err;
            EXPECT_EQ(fs::exists(path), !row.entries.empty());
            if (!row.entries.empty()) {
                EXPECT_EQ(Listed(path), row.entries);
            }
        }
}

// A recursive add stores empty folders, as the peers do; they and ours read them back.
TEST_F(WriterFailureTable, RecursiveAddsStoreEmptyFoldersThePeersReadBack) {
    fs::create_directories(src() / "tree/empty");
    fs::create_directories(src() / "tree/full");
    WriteFile(src() / "tree/full/x.txt", "x\n");
    struct Row {
        const char* archive;
        const char* peer; // lists the archive, names in the output; none for BH
    };
    const Row rows[] = {{"e.zip", "unzip -l"}, {"e.jar", "unzip -l"}, {"e.tar", "tar tvf"},
                        {"e.lzh", "lhasa l"},  {"e.bh", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        const fs::path archive = out() / row.archive;
        const Exit e = RunArctool(src(), tmp(), {"add", "--recurse", archive.string(), "tree"});
        EXPECT_EQ(e.code, 0) << e.err;
        const fs::path extracted = out() / (std::string("by-ours-") + row.archive);
        const testing::CommandResult ours = testing::RunCommand(
            {"sh", "-c", "\"$@\" 2>&1", "sh", std::getenv("QM_ARCTOOL"), "extract",
             archive.string(), extracted.string()});
        EXPECT_EQ(ours.exitCode, 0) << ours.output;
        EXPECT_EQ(ReadFile(extracted / "tree/full/x.txt"), "x\n");
        if (!row.peer) continue;
        const std::string tool(row.peer, std::string(row.peer).find(' '));
        QM_REQUIRE_TOOL(tool);
        const std::string listing =
            testing::RunCommand({"sh", "-c", std::string(row.peer) + " " + archive.string()}).output;
        EXPECT_NE(listing.find("tree/empty/"), std::string::npos) << listing;
        EXPECT_NE(listing.find("tree/full/x.txt"), std::string::npos) << listing;
    }
}

// The tar header holds sizes up to 8 GiB - 1: a file over 4 GiB is taken (the run is
// cancelled once its data flow), one of 8 GiB is left out.
TEST_F(WriterFailureTable, TarTakesFilesBelow8GiB) {
    struct Row {
        std::int64_t size;
        bool taken;
    };
    for (const Row row : {Row{(4ll << 30) + 1, true}, Row{8ll << 30, false}}) {
        SCOPED_TRACE(row.size);
        {
            std::ofstream sparse(src() / "sparse.bin");
        }
        fs::resize_file(src() / "sparse.bin", static_cast<std::uintmax_t>(row.size));
        TTar tar;
        bool begun = false;
        tar.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) { begun = true; };
        tar.OnProgress = [](TZipCommon& c, std::uint8_t, std::uint8_t) { c.SetCancel(true); };
        const testing::WriterRun run =
            testing::RunWriterIn(tar, out() / "big.tar", src(), {"sparse.bin"});
        EXPECT_EQ(begun, row.taken);
        const bool refused = std::find(run.errors.begin(), run.errors.end(),
                                       msgMaxFileSizeExceeded) != run.errors.end();
        EXPECT_EQ(refused, !row.taken);
        EXPECT_TRUE(Names(out()).empty());
    }
}

// The compression type word of each folder of a cabinet, from its folder records.
std::vector<int> CabinetFolderTypes(const fs::path& cabinet) {
    const std::string bytes = ReadFile(cabinet);
    const auto u16 = [&bytes](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes.at(at)) |
                                static_cast<unsigned char>(bytes.at(at + 1)) << 8);
    };
    std::vector<int> types;
    for (int i = 0; i < u16(26); ++i)
        types.push_back(u16(36 + 8 * static_cast<std::size_t>(i) + 6));
    return types;
}

// A cabinet's names hold at most 255 bytes: a longer one is refused by name, status 1,
// and the other files make a cabinet its peers and ours read.
TEST_F(WriterFailureTable, ACabinetRefusesANameOver255Bytes) {
    QM_REQUIRE_TOOL("cabextract");
    // Stored as "d\" and the file's name: 255 and 256 bytes.
    const std::string fits(253, 'f'), over(254, 'o');
    WriteFile(src() / "d" / fits, "fits\n");
    WriteFile(src() / "d" / over, "over\n");
    for (const char* method : {"MsZip", "Lzx", "Quantum", "Store"}) {
        SCOPED_TRACE(method);
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path cab = out() / "n.cab";
        const Exit e = RunArctool(src(), tmp(), {"add", "--recurse", "--method", method,
                                                 cab.string(), "d", "good.txt"});
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("Invalid file name: " + (src() / "d" / over).string()),
                  std::string::npos) << e.err;
        EXPECT_EQ(Listed(cab), (std::vector<std::string>{"d/" + fits, "good.txt"}));
        const testing::CommandResult peer = testing::RunCommand({"cabextract", "-t", cab.string()});
        EXPECT_EQ(peer.exitCode, 0) << peer.output;
        const testing::CommandResult ours =
            testing::RunCommand({std::getenv("QM_ARCTOOL"), "test", cab.string()});
        EXPECT_EQ(ours.exitCode, 0) << ours.output;
    }
}

// A cabinet's limits (65,535 files, about 2 GiB in a folder) are named where they are
// met: the files before the limit make the cabinet, those after it are reported by name
// and left out, status 1.
TEST_F(WriterFailureTable, CabinetLimitsAreNamedAndWhatCameBeforeIsKept) {
    struct Row {
        const char* label;
        std::function<void(const fs::path&)> make; // the sources, in the folder given
        const char* limit;                          // in the report of each file left out
        std::size_t kept;                           // entries listed
    };
    const auto sparse = [](const fs::path& file, std::uintmax_t size) {
        std::ofstream{file};
        fs::resize_file(file, size);
    };
    const Row rows[] = {
        {"files",
         [](const fs::path& folder) {
             for (int i = 0; i <= 65535; ++i)
                 std::ofstream{folder / ("f" + std::to_string(i))};
         },
         "Error writing to file: ", 65535},
        {"bytes",
         [&](const fs::path& folder) {
             sparse(folder / "a.bin", 1300ull << 20);
             sparse(folder / "b.bin", 1300ull << 20);
         },
         "Max file size exceeded: ", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path folder = src() / row.label;
        fs::create_directories(folder);
        row.make(folder);
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path cab = out() / "big.cab";
        const Exit e = RunArctool(src(), tmp(), {"add", "--recurse", cab.string(), row.label});
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find(std::string(row.limit) + folder.string() + "/"), std::string::npos)
            << e.err.substr(0, 2000);
        EXPECT_EQ(Listed(cab).size(), row.kept);
        EXPECT_TRUE(Names(tmp()).empty());
        fs::remove_all(folder);
    }
}

// An LZX window or a Quantum level the method does not have is refused (status 2, no
// cabinet), never brought into range.
TEST_F(WriterFailureTable, CabinetLevelsOutOfRangeAreRefused) {
    struct Row {
        const char* method;
        const char* level;
        int status;
    };
    const Row rows[] = {{"Lzx", "14", 2},    {"Lzx", "99", 2},     {"Lzx", "-1", 2},
                        {"Quantum", "0", 2}, {"Quantum", "8", 2},  {"Lzx", "15", 0},
                        {"Lzx", "21", 0},    {"Quantum", "1", 0},  {"Quantum", "7", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.level);
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path cab = out() / "l.cab";
        const Exit e = RunArctool(src(), tmp(), {"add", "--method", row.method, "--level",
                                                 row.level, cab.string(), "good.txt"});
        EXPECT_EQ(e.code, row.status) << e.err;
        EXPECT_EQ(fs::exists(cab), row.status == 0);
    }
}

// Adding to a cabinet keeps each old folder's method and level unless a method is asked
// for; the new files take the asked method, MSZIP by default.
TEST_F(WriterFailureTable, AnAddToACabinetKeepsEachOldFoldersMethod) {
    constexpr int kMsZip = 1;
    const int lzx16 = 16 << 8 | 3, quantum4 = 2 | 4 << 4 | 21 << 8, store = 0;
    struct Row {
        std::vector<std::string> create; // options that made the cabinet of old.txt
        std::vector<std::string> add;    // options of the add of good.txt
        std::vector<int> folders;
    };
    const Row rows[] = {
        {{"--method", "Lzx", "--level", "16"}, {}, {lzx16, kMsZip}},
        {{"--method", "Quantum", "--level", "4"}, {}, {quantum4, kMsZip}},
        {{"--method", "Lzx", "--level", "16"}, {"--method", "Store"}, {store}},
        {{"--method", "Store"}, {"--method", "Lzx", "--level", "16"}, {lzx16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.create) + ::testing::PrintToString(row.add));
        fs::remove_all(out());
        fs::create_directories(out());
        const fs::path cab = out() / "k.cab";
        std::vector<std::string> create = {"add"};
        create.insert(create.end(), row.create.begin(), row.create.end());
        create.insert(create.end(), {cab.string(), "old.txt"});
        ASSERT_EQ(RunArctool(src(), tmp(), create).code, 0);
        std::vector<std::string> add = {"add"};
        add.insert(add.end(), row.add.begin(), row.add.end());
        add.insert(add.end(), {cab.string(), "good.txt"});
        const Exit e = RunArctool(src(), tmp(), add);
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(CabinetFolderTypes(cab), row.folders);
        EXPECT_EQ(Listed(cab), (std::vector<std::string>{"good.txt", "old.txt"}));
        const testing::CommandResult test =
            testing::RunCommand({std::getenv("QM_ARCTOOL"), "test", cab.string()});
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// A writer kept for several runs, as the archiver keeps one a type, packs each run at the
// level set for it: as a fresh writer does, and smaller at the maximum than at the fastest.
TEST_F(WriterFailureTable, AWriterKeptForSeveralRunsTakesEachRunsLevel) {
    std::string lines;
    for (int i = 1; i <= 300000; ++i)
        lines += std::to_string(i) + '\n';
    WriteFile(src() / "seq.txt", lines);
    const auto packedSize = [&](TZip& zip, TDeflateType type, const char* archive) {
        zip.DeflateType = type;
        const testing::WriterRun run = testing::RunWriterIn(zip, out() / archive, src(), {"seq.txt"});
        EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
        return fs::file_size(out() / archive);
    };
    TZip kept, fresh;
    const auto fastest = packedSize(kept, dtDeflateF, "fastest.zip");
    const auto maximum = packedSize(kept, dtDeflateX, "maximum.zip");
    EXPECT_LT(maximum, fastest);
    EXPECT_EQ(maximum, packedSize(fresh, dtDeflateX, "fresh.zip"));
}

// Changes a source once the writer has read part of it.
struct SourceChange {
    const char* name;
    std::function<void(const fs::path&)> change;
};

const SourceChange kChanges[] = {
    {"shrinks", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
    {"grows", [](const fs::path& p) { std::ofstream(p, std::ios::app) << std::string(100000, 'x'); }},
};

// Makes the change once, at the first event pump or progress after the writer began an
// entry: the source is open then.
struct ChangeOnce : platform::EventPump {
    ChangeOnce(TCompBase& writer, std::function<void()> change) : change_(std::move(change)) {
        writer.Pump = this;
        writer.OnBegin = [this](TZipCommon&, const std::string&, int, bool&) { begun_ = true; };
        writer.OnProgress = [this](TZipCommon&, std::uint8_t, std::uint8_t) { ProcessEvents(); };
    }
    void ProcessEvents() override {
        if (!begun_ || done) return;
        done = true;
        change_();
    }
    bool done = false;

private:
    std::function<void()> change_;
    bool begun_ = false;
};

struct InProcess {
    const char* name;
    std::function<std::unique_ptr<TCompBase>()> make;
    const char* archive;
};

const InProcess kInProcess[] = {
    {"zip", [] { return std::make_unique<TZip>(); }, "a.zip"},
    {"jar", [] { return std::make_unique<TJar>(); }, "a.jar"},
    {"lha", [] { return std::make_unique<TLha>(); }, "a.lzh"},
    {"bh", [] { return std::make_unique<TBlakHole>(); }, "a.bh"},
    {"tar", [] { return std::make_unique<TTar>(); }, "a.tar"},
    {"tgz",
     [] {
         auto tar = std::make_unique<TTar>();
         tar->SetCompressMethod(cmTarGzip);
         return tar;
     },
     "a.tgz"},
    {"gzip", [] { return std::make_unique<TGZip>(); }, "x.gz"},
    {"cab", [] { return std::make_unique<TMakeCab>(); }, "a.cab"},
};

// A source whose size changes while the writer reads it fails its entry with "File
// size different" in every writer: nothing is written.
TEST_F(WriterFailureTable, ASourceChangingSizeWhileReadFailsItsEntry) {
    for (const InProcess& p : kInProcess)
        for (const SourceChange& c : kChanges) {
            SCOPED_TRACE(std::string(p.name) + " " + c.name);
            fs::remove_all(out());
            fs::create_directories(out());
            const fs::path source = src() / "changing.bin";
            WriteFile(source, RandomBytes(4 << 20, 3));
            std::unique_ptr<TCompBase> writer = p.make();
            ChangeOnce change(*writer, [&] { c.change(source); });
            writer->SetTempDir(tmp().string());
            // The gzip writer writes into its DefaultDir.
            if (dynamic_cast<TGZip*>(writer.get())) writer->DefaultDir = out().string() + "/";
            const testing::WriterRun run =
                testing::RunWriterIn(*writer, out() / p.archive, src(), {"changing.bin"});
            EXPECT_TRUE(change.done);
            EXPECT_EQ(run.result, 0);
            EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), msgFileSizeDifferent),
                      run.errors.end()) << ::testing::PrintToString(run.errors);
            EXPECT_TRUE(Names(out()).empty());
            EXPECT_TRUE(Names(tmp()).empty());
        }
}

TEST_F(WriterFailureTable, TheEncoderFailsASourceChangingSizeAndKeepsItsOldText) {
    for (const SourceChange& c : kChanges) {
        SCOPED_TRACE(c.name);
        const fs::path source = src() / "changing.bin";
        WriteFile(source, RandomBytes(4 << 20, 3));
        WriteFile(out() / "o.uue", "the old text\n");
        TUUEncode encoder;
        std::vector<int> errors;
        encoder.OnError = [&](TZipCommon&, const std::string&, const std::string&,
                              const std::string&, int code) { errors.push_back(code); };
        ChangeOnce change(encoder, [&] { c.change(source); });
        encoder.OverwriteMode = omOverwrite;
        encoder.SetArchiveFile(source.string());
        encoder.SetOutFilename((out() / "o.uue").string());
        EXPECT_EQ(encoder.Compress(), 0);
        EXPECT_TRUE(change.done);
        EXPECT_EQ(errors, std::vector<int>{msgFileSizeDifferent});
        EXPECT_EQ(ReadFile(out() / "o.uue"), "the old text\n");
        EXPECT_EQ(Names(out()), std::set<std::string>{"o.uue"});
    }
}

} // namespace
} // namespace qm
