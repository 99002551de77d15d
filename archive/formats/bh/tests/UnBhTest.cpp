#include "archive/formats/bh/UnBh.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/formats/testing/FixtureJson.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::FixtureEntry;
using testing::Noise;
using testing::JsonText;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::Tree;

class UnBhTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = {{"words.txt", testing::Words(60000, 1)},
                 {"noise.bin", Noise(20000, 3)},
                 // Its second half repeats the first 30000 bytes back.
                 {"far.bin", Noise(30000, 9) + Noise(30000, 9)},
                 {"short.txt", "bh"},
                 {"empty", ""}};
        fs::create_directories(dir / "src");
        for (const auto& [name, bytes] : files)
            testing::WriteFile(dir / "src" / name, bytes);
    }
    fs::path Make(const std::string& name, const std::vector<std::string>& entries) {
        return testing::MakeFixture("QM_BH_MAKE", dir / name, entries);
    }
    // An entry of a source file; fused methods take their stream from a jlha archive.
    std::string Entry(const std::string& name, const std::string& file, int method,
                      const std::string& more = "") {
        std::string fields = ",\"file\":" + JsonText((dir / "src" / file).string()) +
                             ",\"method\":" + std::to_string(method) + more;
        if (method == 1 || method == 3) {
            const std::string lzh = file + (method == 1 ? ".lh5" : ".lh6");
            EXPECT_EQ(Shell(dir / "src", std::string("jlha c0") + (method == 1 ? "o5" : "o6") +
                                             " ../" + lzh + " " + file),
                      0);
            fields += ",\"lzh\":" + JsonText((dir / lzh).string());
        }
        return "{\"name\":" + JsonText(name) + fields + "}";
    }

    testing::TempDir dir;
    std::map<std::string, std::string> files;
};

// The test cipher is the one a zip tool reads.
TEST_F(UnBhTest, GeneratorCipherOpensWithUnzip) {
    QM_REQUIRE_TOOL("unzip");
    ASSERT_EQ(testing::RunCommand({"python3", std::getenv("QM_BH_MAKE"), "--zip",
                                   (dir / "c.zip").string(), "secret", "cipher check"})
                  .exitCode,
              0);
    EXPECT_EQ(testing::RunCommand({"unzip", "-P", "secret", "-p", (dir / "c.zip").string()}).output,
              "cipher check");
}

// Every method plain and encrypted (also as writers before version 3 encrypted),
// compressible or not, with extra data and a name of 300 bytes: every entry passes
// and extracts to its source.
TEST_F(UnBhTest, EveryMethodPlainAndEncrypted) {
    QM_REQUIRE_TOOL("jlha");
    const std::string longName = std::string(150, 'd') + "/" + std::string(149, 'f');
    std::vector<std::string> entries;
    std::map<std::string, std::string> expected;
    int n = 0;
    for (const int method : {0, 1, 2, 3, 8}) {
        for (const char* file : {"words.txt", "noise.bin", "short.txt", "empty"}) {
            // jlha stores what does not shrink: only text gives a fused stream.
            if ((method == 1 || method == 3) && file != std::string("words.txt")) continue;
            for (const char* crypt : {"", ",\"password\":\"pw\"", ",\"password\":\"pw\",\"version\":2"}) {
                if (method == 2 && *crypt) continue;
                const std::string name = std::to_string(n++) + "-" + file;
                entries.push_back(Entry(name, file, method, crypt + std::string(n % 3 ? "" : ",\"extra\":7")));
                expected[name] = files[file];
            }
        }
    }
    entries.push_back(Entry("far.bin", "far.bin", 3));
    entries.push_back(Entry(longName, "short.txt", 8, ",\"password\":\"pw\""));
    expected["far.bin"] = files["far.bin"];
    expected[std::string(150, 'd')] = "<dir>";
    expected[longName] = "bh";
    const fs::path archive = Make("all.bh", entries);

    TUnBh tester;
    tester.Passwords = {"pw"};
    const ReaderRun test = RunReader(tester, archive);
    EXPECT_TRUE(test.AllPassed());
    EXPECT_EQ(test.verdicts.size(), entries.size());
    EXPECT_TRUE(test.errors.empty());
    TUnBh extractor;
    extractor.Passwords = {"pw"};
    const ReaderRun run = RunReader(extractor, archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(run.count, int(entries.size()));
    QM_EXPECT_SAME_TREE(Tree(dir / "out"), expected);

    TZipLister lister;
    const testing::ListerRun listed = testing::RunLister(lister, archive);
    EXPECT_EQ(listed.count, int(entries.size()));
    // The deflated 2 bytes without the encryption header.
    EXPECT_EQ(listed.rows.back(), longName + "\t2\t4");
}

// A wrong password skips the first encrypted entry and every later one; plain
// entries still extract.
TEST_F(UnBhTest, WrongPasswordSkipsEncryptedEntries) {
    const fs::path archive =
        Make("pw.bh", {FixtureEntry("a", "first", ",\"password\":\"pw\",\"method\":8"),
                       FixtureEntry("b", "plain"),
                       FixtureEntry("c", "second", ",\"password\":\"pw\"")});
    TUnBh reader;
    reader.Passwords = {"wrong"};
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    // Without a password handler the base says so once.
    EXPECT_EQ(run.errors, (std::vector<std::string>{"25270 a", "26522 a", "26522 c"}));
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{{"b", "plain"}}));
}

// A folder entry makes its folder and passes; an unknown method fails alone.
TEST_F(UnBhTest, FoldersAndUnknownMethods) {
    const fs::path archive = Make("f.bh", {FixtureEntry("made", "", ",\"attr\":16"),
                                           FixtureEntry("odd", "data", ",\"method\":5"),
                                           FixtureEntry("made/x", "x")});
    TUnBh reader;
    reader.CreateStoredDirs = true;
    const ReaderRun run = RunReader(reader, archive, dir / "out");
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{
                                {"made", true}, {"odd", false}, {"made/x", true}}));
    EXPECT_EQ(run.errors, std::vector<std::string>{"25326 odd"});
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{{"made", "<dir>"}, {"made/x", "x"}}));
}

} // namespace
} // namespace qm
