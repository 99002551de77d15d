#include "archive/formats/cab/UnCab.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/ListerRun.h"
#include "platform/LibraryLoader.h"
#include "platform/cabinet/CabinetApi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;
using testing::Noise;
using testing::Shell;
using testing::Text;
using testing::Tree;

void AcceptExisting(TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
    cancel = !exists;
}

class UnCabTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        fs::create_directories(dir / "src/sub");
        testing::WriteFile(dir / "src/a.txt", Text(200000));
        testing::WriteFile(dir / "src/sub/b.bin", Noise(70000, 3));
        testing::WriteFile(dir / "src/empty", "");
        testing::WriteFile(dir / "src/big.txt", Text(3 << 20));
    }
    // A cabinet of src's files made by gcab with switches.
    fs::path Gcab(const std::string& name, const std::string& switches) {
        EXPECT_EQ(Shell(dir / "src", "gcab " + switches + " ../" + name +
                                         " a.txt sub/b.bin empty big.txt"),
                  0);
        return dir / name;
    }
    testing::TempDir dir;
};

TEST_F(UnCabTest, PeerCabinetsExtractAndTestAsWritten) {
    QM_REQUIRE_TOOL("gcab");
    for (const char* switches : {"-c", "-cz"}) {
        SCOPED_TRACE(switches);
        const fs::path cab = Gcab("peer.cab", switches);
        const fs::path out = dir / "out" / switches;
        TUnCab reader;
        const ReaderRun run = RunReader(reader, cab, out);
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        EXPECT_EQ(run.count, 4);
        EXPECT_TRUE(run.AllPassed());
        QM_EXPECT_SAME_TREE(Tree(out), Tree(dir / "src"));
        struct stat written {}, source {};
        ASSERT_EQ(::stat((out / "a.txt").c_str(), &written), 0);
        ASSERT_EQ(::stat((dir / "src/a.txt").c_str(), &source), 0);
        EXPECT_LE(std::abs(written.st_mtime - source.st_mtime), 2);

        TUnCab tester;
        const ReaderRun test = RunReader(tester, cab);
        EXPECT_EQ(test.verdicts.size(), 4u);
        EXPECT_TRUE(test.AllPassed());

        TZipLister lister;
        const testing::ListerRun listing = testing::RunLister(lister, cab);
        EXPECT_EQ(listing.rows, (std::vector<std::string>{"a.txt\t200000\t200000",
                                                          "sub/b.bin\t70000\t70000",
                                                          "empty\t0\t0",
                                                          "big.txt\t3145728\t3145728"}));
        fs::remove(cab);
    }
}

TEST_F(UnCabTest, FileSpecSelectsEntries) {
    QM_REQUIRE_TOOL("gcab");
    const fs::path cab = Gcab("peer.cab", "-cz");
    TUnCab reader;
    const ReaderRun run = RunReader(reader, cab, dir / "out", {"sub/*"});
    const auto tree = Tree(dir / "out");
    EXPECT_EQ(tree.size(), 2u);
    EXPECT_TRUE(tree.count("sub/b.bin") && tree.at("sub/b.bin") == Noise(70000, 3));
}

// Generated sets, each checked with cabextract first.
TEST_F(UnCabTest, CabinetSets) {
    QM_REQUIRE_TOOL("cabextract");
    fs::create_directories(dir / "set");
    testing::WriteFile(dir / "set/a", Noise(3000, 1));
    testing::WriteFile(dir / "set/b", Noise(20000, 2));
    fs::create_directories(dir / "src-set");
    fs::copy(dir / "set/a", dir / "src-set/a");
    fs::copy(dir / "set/b", dir / "src-set/b");
    ASSERT_EQ(testing::CabSet(dir / "set", "--span A.cab B.cab a=a b=b"), 0);
    ASSERT_EQ(Shell(dir / "set", "cabextract -t A.cab"), 0);

    // The entry cut between the cabinets is joined from both; the second cabinet
    // lists it once, where it begins.
    int asked = 0;
    TUnCab reader;
    reader.OnNextVolume = [&asked](TZipCommon& c, std::string& name, const std::string& id,
                                   bool exists, bool& cancel) {
        ++asked;
        AcceptExisting(c, name, id, exists, cancel);
    };
    ReaderRun run = RunReader(reader, dir / "set/A.cab", dir / "out");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(asked, 2); // the folder's continuation, then the set's next cabinet
    QM_EXPECT_SAME_TREE(Tree(dir / "out"), Tree(dir / "src-set"));
    TZipLister lister;
    lister.OnNextVolume = AcceptExisting;
    EXPECT_EQ(testing::RunLister(lister, dir / "set/A.cab").rows,
              (std::vector<std::string>{"a\t3000\t3000", "b\t20000\t20000"}));

    // Refusing the next cabinet cancels the run before the cut entry is written.
    TUnCab refusing;
    refusing.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool,
                               bool& cancel) { cancel = true; };
    run = RunReader(refusing, dir / "set/A.cab", dir / "refused");
    fs::remove(dir / "src-set/b");
    QM_EXPECT_SAME_TREE(Tree(dir / "refused"), Tree(dir / "src-set"));
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", false}}));

    // A chain that comes back to a cabinet already read stops there.
    ASSERT_EQ(testing::CabSet(dir / "set", "--next Y.cab X.cab x=a"), 0);
    ASSERT_EQ(testing::CabSet(dir / "set", "--next X.cab Y.cab y=b"), 0);
    TUnCab looping;
    looping.OnNextVolume = AcceptExisting;
    run = RunReader(looping, dir / "set/X.cab", dir / "loop");
    EXPECT_EQ(run.errors, std::vector<std::string>{"25135 X.cab"});
    EXPECT_EQ(Tree(dir / "loop").size(), 2u);
    EXPECT_EQ(testing::ReadFile(dir / "loop/y"), Noise(20000, 2));
    TZipLister loopLister;
    loopLister.OnNextVolume = AcceptExisting;
    const testing::ListerRun listing = testing::RunLister(loopLister, dir / "set/X.cab");
    EXPECT_EQ(listing.rows, (std::vector<std::string>{"x\t3000\t3000", "y\t20000\t20000"}));
    // The listing stops quietly where the chain names the cabinet it began with.
    EXPECT_EQ(listing.errors, std::vector<std::string>{});
}

// An entry that lies wholly in the part of a folder the second cabinet holds is decoded
// from the folder's start in the cabinet before; without that cabinet it is reported,
// never passed over. (cabextract's library drops such an entry from a joined set, so
// the sources are the oracle here.)
TEST_F(UnCabTest, EntriesOfAFolderBegunInTheCabinetBefore) {
    fs::create_directories(dir / "set");
    const std::map<std::string, std::string> sources = {
        {"a", Noise(3000, 1)}, {"b", Noise(20000, 2)}, {"c", Noise(5000, 3)}};
    for (const auto& [name, bytes] : sources)
        testing::WriteFile(dir / "set" / name, bytes);
    ASSERT_EQ(testing::CabSet(dir / "set", "--span A.cab B.cab a=a b=b c=c"), 0);

    TUnCab whole;
    whole.OnNextVolume = AcceptExisting;
    ReaderRun run = RunReader(whole, dir / "set/A.cab", dir / "whole");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(Tree(dir / "whole"), sources);
    TUnCab tester;
    tester.OnNextVolume = AcceptExisting;
    run = RunReader(tester, dir / "set/A.cab");
    EXPECT_EQ(run.verdicts,
              (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", true}, {"c", true}}));

    // The second cabinet alone lists the entry cut between the two and the one after
    // it; both are decoded with the first cabinet joined in front.
    TUnCab second;
    run = RunReader(second, dir / "set/B.cab", dir / "second");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(Tree(dir / "second"),
              (std::map<std::string, std::string>{{"b", sources.at("b")}, {"c", sources.at("c")}}));

    // The same set in a folder whose path is longer than a cabinet name field: the
    // cabinets are still found beside each other, the path is never cut.
    const fs::path deep =
        dir / std::string(120, 'd') / std::string(120, 'e') / std::string(40, 'f');
    fs::create_directories(deep);
    fs::copy(dir / "set/A.cab", deep / "A.cab");
    fs::copy(dir / "set/B.cab", deep / "B.cab");
    for (const char* first : {"A.cab", "B.cab"}) {
        SCOPED_TRACE(first);
        TUnCab inDeep;
        inDeep.OnNextVolume = AcceptExisting;
        const fs::path out = dir / (std::string("deep-") + first);
        run = RunReader(inDeep, deep / first, out);
        EXPECT_EQ(run.errors, std::vector<std::string>{});
        EXPECT_EQ(Tree(out).size(), std::string(first) == "A.cab" ? 3u : 2u);
        EXPECT_EQ(testing::ReadFile(out / "b"), sources.at("b"));
    }

    fs::rename(dir / "set/A.cab", dir / "A.cab");
    TUnCab alone;
    run = RunReader(alone, dir / "set/B.cab", dir / "alone");
    EXPECT_EQ(run.errors, (std::vector<std::string>{"25901 b", "25901 c"}));
    EXPECT_EQ(run.verdicts,
              (std::vector<std::pair<std::string, bool>>{{"b", false}, {"c", false}}));
    EXPECT_TRUE(Tree(dir / "alone").empty());
}

// Stored names that would leave the extract folder are refused; nothing is written
// outside it.
TEST_F(UnCabTest, TraversalNamesStayInside) {
    QM_REQUIRE_TOOL("python3");
    testing::WriteFile(dir / "data", "payload");
    for (const char* name : {"../x", "/abs", "a\\..\\..\\x", "C:\\x", "sub/../../x"}) {
        SCOPED_TRACE(name);
        const fs::path work = dir / "work";
        fs::remove_all(work);
        fs::create_directories(work / "out");
        ASSERT_EQ(testing::CabSet(dir.path(), "work/t.cab " + testing::Quoted(std::string(name) + "=data")),
                  0);
        TUnCab reader;
        const ReaderRun run = RunReader(reader, work / "t.cab", work / "out");
        for (const auto& entry : Tree(work))
            EXPECT_TRUE(entry.first == "t.cab" || entry.first.rfind("out", 0) == 0) << entry.first;
        EXPECT_EQ(Tree(dir.path()).count("x"), 0u);
        EXPECT_FALSE(fs::exists("/abs"));
        // Names that climb out are refused; absolute ones are taken below the folder.
        EXPECT_EQ(run.count, std::string(name).find("..") == std::string::npos ? 1 : 0);
    }
}

TEST_F(UnCabTest, WithoutTheLibraryListingStillWorks) {
    QM_REQUIRE_TOOL("gcab");
    const fs::path cab = Gcab("peer.cab", "-cz");
    platform::SetLibraryEnabled(platform::cabinet::kCabinetLibrary, false);
    TUnCab reader;
    const ReaderRun run = RunReader(reader, cab, dir / "out");
    TZipLister lister;
    const testing::ListerRun listing = testing::RunLister(lister, cab);
    platform::SetLibraryEnabled(platform::cabinet::kCabinetLibrary, true);
    EXPECT_EQ(run.errors, std::vector<std::string>{"25261 peer.cab"});
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(listing.rows.size(), 4u);
}

// A byte of a folder's data flipped: the entries whose data the damaged block holds
// fail, and in a compressed folder every entry after them too; each entry gets its own
// verdict, in a test and an extraction, and one that passes is extracted whole.
TEST_F(UnCabTest, DamagedDataFailsTheEntriesThatNeedIt) {
    QM_REQUIRE_TOOL("gcab");
    fs::create_directories(dir / "abc");
    std::map<std::string, std::string> files;
    for (const char* letter : {"A", "B", "C"}) {
        std::string lines;
        for (int i = 1; i <= 20000; ++i)
            lines += letter + std::to_string(i) + "\n";
        files[std::string(letter) + ".TXT"] = lines;
        testing::WriteFile(dir / "abc" / (std::string(letter) + ".TXT"), lines);
    }
    const struct {
        const char* switches;
        bool fromEnd; // the byte 200 from the end, else 100 into the first block's data
        std::vector<bool> passes;
    } rows[] = {
        {"-cz", true, {true, true, false}},
        {"-c", true, {true, true, false}},
        {"-cz", false, {false, false, false}},
        {"-c", false, {false, true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.switches) + (row.fromEnd ? " end" : " start"));
        const fs::path cab = dir / "d.cab";
        ASSERT_EQ(
            Shell(dir / "abc", std::string("gcab ") + row.switches + " ../d.cab A.TXT B.TXT C.TXT"),
            0);
        std::string bytes = testing::ReadFile(cab);
        // The first folder record follows the 36-byte header; its first field is where
        // the data blocks begin, each behind an 8-byte header.
        const std::size_t dataAt =
            static_cast<unsigned char>(bytes[36]) | static_cast<unsigned char>(bytes[37]) << 8;
        const std::size_t at = row.fromEnd ? bytes.size() - 200 : dataAt + 8 + 100;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
        testing::WriteFile(cab, bytes);
        const std::vector<std::string> names{"A.TXT", "B.TXT", "C.TXT"};
        std::vector<std::pair<std::string, bool>> verdicts;
        std::vector<std::string> passed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            verdicts.emplace_back(names[i], row.passes[i]);
            if (row.passes[i]) passed.push_back(names[i]);
        }
        TUnCab tester;
        EXPECT_EQ(RunReader(tester, cab).verdicts, verdicts);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        TUnCab extractor;
        const ReaderRun run = RunReader(extractor, cab, out);
        EXPECT_EQ(run.verdicts, verdicts);
        EXPECT_EQ(run.errors.size(), static_cast<std::size_t>(
                                         std::count(row.passes.begin(), row.passes.end(), false)));
        std::vector<std::string> written;
        for (const auto& [name, data] : Tree(out)) {
            written.push_back(name);
            EXPECT_TRUE(data == files[name]) << name;
        }
        EXPECT_EQ(written, passed);
    }
}

// An output that cannot be opened is reported, and the run is cancelled.
TEST_F(UnCabTest, UnopenableOutputCancels) {
    QM_REQUIRE_TOOL("gcab");
    const fs::path cab = Gcab("peer.cab", "-cz");
    fs::create_directories(dir / "out/a.txt");
    TUnCab reader;
    const ReaderRun run = RunReader(reader, cab, dir / "out");
    EXPECT_EQ(run.errors, (std::vector<std::string>{"25235 a.txt", "25443 peer.cab"}));
    EXPECT_FALSE(fs::exists(dir / "out/empty"));
}

} // namespace
} // namespace qm
