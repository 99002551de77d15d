// The zip lister and reader on archives that once were read in part while the run said
// it succeeded, or whose damage passed as OK: one row per case, each archive made at
// test time (zip_faults.py: python zipfile, zip and bytes written by hand), run
// through arctool and set beside unzip and python zipfile.
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs argv with the environment assignments env (NAME=value) in front.
Outcome RunIn(const fs::path& errFile, std::vector<std::string> argv,
            const std::vector<std::string>& env = {}) {
    std::vector<std::string> command = {"sh", "-c", "exec env \"$@\" 2>\"$0\"", errFile.string()};
    command.insert(command.end(), env.begin(), env.end());
    command.insert(command.end(), argv.begin(), argv.end());
    const testing::CommandResult r = testing::RunCommand(command);
    return {r.exitCode, r.output, testing::ReadFile(errFile)};
}

// The regular files below root with their bytes (tab and line break in names escaped
// as arctool shows them).
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = testing::ReadFile(e.path());
    return files;
}

// The first column of arctool's list output, without the totals line.
std::vector<std::string> ListedNames(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("total\t", 0) != 0) names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// The entries python zipfile lists (folders left out), escaped as arctool shows them;
// "error" when it refuses the archive.
constexpr const char* kPythonNames = R"(
import sys, zipfile
try:
    for i in zipfile.ZipFile(sys.argv[1]).infolist():
        if not i.filename.endswith("/"):
            print(i.filename.replace("\t", "\\t").replace("\n", "\\n"))
except Exception:
    print("error")
)";

// What a row compares with the peers.
enum class Peer {
    PythonNames,  // the entries listed equal python zipfile's
    UnzipTree,    // the files extracted equal unzip's, from the same arguments
    UnzipFails,   // unzip refuses or reports an error too (its status is not 0)
};

struct Row {
    const char* name;
    const char* fixture;
    std::vector<std::string> args; // arctool command after the archive (masks)
    const char* command;            // list, test or extract
    int exitCode;                   // arctool's status: 0 or 1
    std::map<std::string, std::string> files; // extract: the files written
    std::vector<std::string> listed;           // list: the entries, test: the passed ones
    const char* stderrHas = "";
    std::vector<Peer> compare = {};
    std::vector<std::string> env = {};
};

class ZipFaultTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tool = std::getenv("QM_ARCTOOL");
        ASSERT_NE(tool, nullptr);
        arctool = tool;
        const fs::path script =
            fs::path(std::getenv("QM_SOURCE_DIR")) / "archive/formats/zip/tests/zip_faults.py";
        ASSERT_EQ(testing::RunCommand({"python3", script.string(), dir.path().string()}).exitCode,
                  0);
    }
    fs::path Fixture(const std::string& name) const { return dir / (name + ".zip"); }

    testing::TempDir dir;
    std::string arctool;
};

TEST_F(ZipFaultTableTest, EachFaultBesideThePeers) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    // The entries every fixture of three files holds.
    std::string a, b, c;
    for (int i = 0; i < 20; ++i)
        a += "alpha\n";
    for (int i = 0; i < 30; ++i)
        b += "beta beta\n";
    c = "gamma\n";
    const std::map<std::string, std::string> all = {{"a.txt", a}, {"sub/b.txt", b}, {"sub/c.txt", c}};
    const std::vector<std::string> allNames = {"a.txt", "sub/b.txt", "sub/c.txt"};
    const std::vector<Row> rows = {
        // 1: the directory is found behind prepended bytes and beyond 32 KiB of comment;
        // without a directory, entries with sizes after their data are stepped over.
        {"prepended bytes, list", "prefixed-descriptors", {}, "list", 0, {}, allNames, "",
         {Peer::PythonNames}},
        {"prepended bytes, extract", "prefixed-descriptors", {}, "extract", 0, all, {}, "",
         {Peer::UnzipTree}},
        {"long comment, list", "long-comment-descriptors", {}, "list", 0, {}, allNames, "",
         {Peer::PythonNames}},
        {"long comment, extract", "long-comment-descriptors", {}, "extract", 0, all, {}, "",
         {Peer::UnzipTree}},
        {"no directory, signed descriptors", "no-directory-signed-descriptors", {}, "extract", 1,
         all, {}, "Zip directory missing or damaged", {Peer::UnzipFails}},
        {"no directory, unsigned descriptors, list", "no-directory-unsigned-descriptors", {},
         "list", 1, {}, allNames, "Zip directory missing or damaged", {Peer::UnzipFails}},
        {"no directory, unsigned descriptors", "no-directory-unsigned-descriptors", {}, "extract",
         1, all, {}, "Zip directory missing or damaged", {Peer::UnzipFails}},
        // 2: Zip64 records are refused, not read in part.
        {"zip -fz, list", "zip64-peer", {}, "list", 1, {}, {}, "64 bit hearder"},
        {"zip -fz, test", "zip64-peer", {}, "test", 1, {}, {}, "64 bit hearder"},
        {"zip -fz, extract", "zip64-peer", {}, "extract", 1, {}, {}, "64 bit hearder"},
        {"4.1 GiB entry, extract", "zip64-large-entry", {}, "extract", 1, {}, {},
         "zip64-large-entry.zip (large.bin)", {Peer::UnzipFails}},
        // 3: a damaged directory is reported and fails the run.
        {"bad directory signature, list", "bad-central-signature", {}, "list", 1, {},
         {"a.txt"}, "Bad file header", {Peer::UnzipFails}},
        {"bad directory signature, test", "bad-central-signature", {}, "test", 1, {},
         {"a.txt"}, "Bad file header", {Peer::UnzipFails}},
        {"directory cut short", "directory-cut-short", {}, "test", 1, {}, allNames,
         "Zip directory missing or damaged", {Peer::UnzipFails}},
        {"file cut before its directory", "cut-before-directory", {}, "extract", 1,
         {{"a.txt", a}, {"sub/b.txt", b}}, {},
         "File fails CRC check: sub/c.txt", {Peer::UnzipFails}},
        {"fewer records than the end record counts, list", "missing-entries", {}, "list", 1,
         {}, allNames, "Bad file header", {Peer::PythonNames}},
        {"fewer records than the end record counts, test", "missing-entries", {}, "test", 1,
         {}, allNames, "Bad file header", {Peer::UnzipFails}},
        // 4: overlapping entries are refused before anything is written.
        {"records sharing one entry", "overlap-shared-local", {}, "extract", 1, {}, {},
         "Corrupt input", {Peer::UnzipFails}},
        {"a local header inside another entry", "overlap-nested-local", {}, "extract", 1, {},
         {}, "Corrupt input", {Peer::UnzipFails}},
        {"an entry inside another, directory out of order", "overlap-unordered", {}, "test", 1,
         {}, {}, "Corrupt input", {Peer::UnzipFails}},
        {"directory out of order", "unordered", {}, "extract", 0, all, {}, "", {Peer::UnzipTree}},
        // 7: masks with '/'; a mask that matches nothing fails the run.
        {"mask with /", "plain", {"sub/*"}, "extract", 0, {{"sub/b.txt", b}, {"sub/c.txt", c}},
         {}, "", {Peer::UnzipTree}},
        {"mask with \\", "plain", {"sub\\*"}, "extract", 0, {{"sub/b.txt", b}, {"sub/c.txt", c}},
         {}, ""},
        {"mask matching nothing", "plain", {"none/*"}, "extract", 1, {}, {},
         "No entry matches: none/*", {Peer::UnzipFails}},
        // 8: no file for an entry that is not decoded; AES is a method, not a password.
        {"bzip2 entries", "bzip2", {}, "extract", 1, {{"sub/c.txt", c}}, {},
         "Unsupported compression method: sub/b.txt"},
        {"AES entry", "aes", {}, "extract", 1, {{"a.txt", a}}, {},
         "Unsupported compression method: secret.txt", {Peer::UnzipFails}},
        // 9: names and messages.
        {"names over 255 bytes", "long-names", {}, "list", 0, {}, {}, "",
         {Peer::PythonNames}},
        {"empty name, list", "empty-name", {}, "list", 1, {}, {"", "a.txt"},
         "Invalid file name", {Peer::PythonNames}},
        {"empty name, test", "empty-name", {}, "test", 1, {}, {"a.txt"}, "Invalid file name",
         {Peer::UnzipFails}},
        {"folder named with /", "slash-folder", {}, "list", 0, {}, {"dir/a.txt"}, "",
         {Peer::PythonNames}},
        // The entry that fails its check leaves no file.
        {"CRC failure in extract", "crc-error", {}, "extract", 1, {{"a.txt", a}}, {},
         "File fails CRC check: sub/c.txt", {Peer::UnzipFails}},
        {"tab and line break in names", "control-names", {}, "list", 0, {},
         {"tab\\there.txt", "line\\nbreak.txt"}, "", {Peer::PythonNames}},
        // 10: legacy names that differ beside a Unicode Path are not damage; the entry
        // is named by its Unicode Path, as unzip names it.
        {"Unicode Path beside other legacy names", "unicode-path", {}, "test", 0, {},
         {"caf\xC3\xA9.txt"}, ""},
    };
    const fs::path err = dir / "stderr.txt";
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path archive = Fixture(row.fixture);
        const fs::path ours = dir / ("ours" + std::to_string(n));
        const fs::path peer = dir / ("peer" + std::to_string(n++));
        std::vector<std::string> argv = {arctool, row.command, archive.string()};
        if (std::string(row.command) == "extract") argv.push_back(ours.string());
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const Outcome o = RunIn(err, argv, row.env);
        EXPECT_EQ(o.exitCode, row.exitCode) << o.err;
        EXPECT_NE(o.err.find(row.stderrHas), std::string::npos) << o.err;
        const std::string command = row.command;
        if (command == "list" && !row.listed.empty()) {
            EXPECT_EQ(ListedNames(o.out), row.listed);
        } else if (command == "test") {
            std::vector<std::string> passed;
            std::istringstream lines(o.out);
            for (std::string line; std::getline(lines, line);)
                if (line.size() > 3 && line.compare(line.size() - 3, 3, "\tOK") == 0)
                    passed.push_back(line.substr(0, line.size() - 3));
            EXPECT_EQ(passed, row.listed);
        } else if (command == "extract") {
            EXPECT_EQ(Tree(ours), row.files);
        }
        for (const Peer p : row.compare) {
            if (p == Peer::PythonNames) {
                const auto py = testing::RunCommand({"python3", "-c", kPythonNames, archive.string()});
                std::vector<std::string> names;
                std::istringstream lines(py.output);
                for (std::string line; std::getline(lines, line);)
                    names.push_back(line);
                EXPECT_EQ(ListedNames(o.out), names) << "python zipfile";
            } else if (p == Peer::UnzipTree) {
                std::vector<std::string> unzip = {"unzip", "-qo", archive.string()};
                unzip.insert(unzip.end(), row.args.begin(), row.args.end());
                unzip.insert(unzip.end(), {"-d", peer.string()});
                RunIn(err, unzip);
                EXPECT_EQ(Tree(ours), Tree(peer)) << "unzip";
            } else {
                std::vector<std::string> unzip = {"unzip", command == "list" ? "-l" : "-t",
                                                  archive.string()};
                unzip.insert(unzip.end(), row.args.begin(), row.args.end());
                EXPECT_NE(RunIn(err, unzip).exitCode, 0) << "unzip";
            }
        }
    }
}

// 5: the DOS time is local time: in New York a 12:00 entry is dated 12:00 there, as
// unzip dates it.
TEST_F(ZipFaultTableTest, FileTimesAreLocal) {
    QM_REQUIRE_TOOL("unzip");
    const std::vector<std::string> newYork = {"TZ=America/New_York"};
    const fs::path err = dir / "stderr.txt";
    ASSERT_EQ(RunIn(err, {arctool, "extract", Fixture("noon").string(), (dir / "ours").string()},
                  newYork)
                  .exitCode,
              0);
    ASSERT_EQ(RunIn(err, {"unzip", "-qo", Fixture("noon").string(), "-d", (dir / "peer").string()},
                  newYork)
                  .exitCode,
              0);
    const auto date = [&](const char* tree) {
        return RunIn(err, {"date", "-r", (dir / tree / "noon.txt").string(), "+%F %T"}, newYork).out;
    };
    EXPECT_EQ(date("ours"), "2020-06-15 12:00:00\n");
    EXPECT_EQ(date("ours"), date("peer"));
}

// 6: an extract folder reached through a link, and one below a linked folder, take
// their entries; a link inside what the run creates is still refused.
TEST_F(ZipFaultTableTest, ExtractFolderBehindALink) {
    const fs::path err = dir / "stderr.txt";
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    for (const char* target : {"linked", "linked/inner", "linked/inner/new"}) {
        SCOPED_TRACE(target);
        const Outcome o =
            RunIn(err, {arctool, "extract", Fixture("plain").string(), (dir / target).string()});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(Tree(dir / target).size(), 3u);
    }
}

// 9: each failure once, and a missing archive said to be missing.
TEST_F(ZipFaultTableTest, FailuresAreReportedOnce) {
    const fs::path err = dir / "stderr.txt";
    fs::create_directories(dir / "out/a.txt");
    const Outcome o = RunIn(err, {arctool, "extract", Fixture("plain").string(), (dir / "out").string()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "Error opening file: " + (dir / "out/a.txt").string() + "\n");
    const Outcome missing = RunIn(err, {arctool, "test", (dir / "none.zip").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "File not found: " + (dir / "none.zip").string() + "\n");
    // A quiet test prints what failed and nothing else, each failure once, though the
    // reader walks the directory a second time as it tests.
    const struct {
        const char* fixture;
        std::string err;
    } quiet[] = {
        {"plain", ""},
        {"crc-error", "File fails CRC check: sub/c.txt\n"},
        {"empty-name", "Invalid file name: " + Fixture("empty-name").string() + "\n"},
        {"overlap-shared-local",
         "Corrupt input: " + Fixture("overlap-shared-local").string() + " (bomb3)\n"},
        {"overlap-unordered",
         "Corrupt input: " + Fixture("overlap-unordered").string() + " (inner.txt)\n"},
    };
    for (const auto& row : quiet) {
        SCOPED_TRACE(row.fixture);
        const Outcome o = RunIn(err, {arctool, "test", "--quiet", Fixture(row.fixture).string()});
        EXPECT_EQ(o.exitCode, row.err.empty() ? 0 : 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, row.err);
    }
}

} // namespace
} // namespace qm
