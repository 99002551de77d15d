/*
 * Checks TUnArj and the ARJ listing against archives that the arj tool makes from a small source
 * tree during the test. The fixture writes that tree, builds archives with chosen switches and
 * runs the reader; results are compared with the source, with what arj or 7zz extracts, or with
 * lsar's listing. For split sets and garbled entries, OnNextVolume and OnGetPassword answer as a
 * user would. Tests that need an unusual header find it with HeaderOf, patch its bytes and then
 * seal it again, in that order.
 */
#include "archive/formats/arj/UnArj.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/arj/tests/ArjReseal.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;
using testing::Shell;
using testing::Tree;

// Repeatable bytes from a 32-bit linear generator whose overflow simply wraps. The top byte is
// taken because the low bits of such a generator repeat after a short cycle. The result hardly
// compresses, so a file made of it still fills volumes under -m1.
std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return out;
}

// Repeatable words that compress well. x starts at 7, and 7 >> 16 is 0, so the first word is "arj
// "; the next x is 3429651764, which shifted is 52332, and 52332 % 5 is 2, giving "header ". The
// last word may run over, so the text is cut: Text(6) is "arj he".
std::string Text(std::size_t size) {
    static const std::string words[] = {"arj ", "volume ", "header ", "the ", "quick\n"};
    std::string out;
    for (std::uint32_t x = 7; out.size() < size; x = x * 1103515245u + 12345u)
        out += words[(x >> 16) % 5];
    return out.substr(0, size);
}

// The first entry header named name (Offset -1 when there is none).
TArjHeader HeaderOf(const fs::path& archive, const std::string& name) {
    int error = 0;
    TFileStream32 stream(archive, error, fmOpenRead);
    const ReadAtFn readAt = StreamReadAt(stream);
    TArjHeader h;
    ArjReadHeader(readAt, 0, h);
    for (std::int64_t pos = h.DataPos; ArjReadHeader(readAt, pos, h) == HeaderRead::Ok;
         pos = h.NextPos())
        if (h.FileName == name) return h;
    // Callers test for an offset above 0 before patching, as -1 turned into a size_t would be a
    // huge position.
    h.Offset = -1;
    return h;
}

// Call this after the patch: the CRC is computed over the header bytes found in the file at that
// moment.
void Reseal(const fs::path& archive, std::int64_t offset) {
    std::string bytes = testing::ReadFile(archive);
    testing::ResealArjHeader(bytes, static_cast<std::size_t>(offset));
    testing::WriteFile(archive, bytes);
}

class UnArjTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Volume names come from the format table.
        RegisterArchiveFormats();
        fs::create_directories(dir / "src/sub");
        fs::create_directories(dir / "src/emptydir");
        // The sizes add up to 172000 bytes, more than five volumes of 30K when stored, while the
        // empty file and folder cover entries without data.
        testing::WriteFile(dir / "src/a.txt", std::string(12000, 'a'));
        testing::WriteFile(dir / "src/c.txt", Text(90000));
        testing::WriteFile(dir / "src/sub/b.bin", Noise(70000, 3));
        testing::WriteFile(dir / "src/empty", "");
    }
    // An archive of src made by arj with the given switches.
    fs::path Arj(const std::string& name, const std::string& switches) {
        // The quoted * reaches arj unexpanded, so arj itself walks the tree. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(Shell(dir / "src", "arj a -r -a1 -y " + switches + " ../" + name + " '*'"), 0);
        return dir / name;
    }
    // What arj itself extracts from archive.
    std::map<std::string, std::string> ArjExtracted(const fs::path& archive,
                                                    const std::string& switches = "") {
        const fs::path out = dir / ("peer-" + archive.filename().string());
        fs::create_directories(out);
        EXPECT_EQ(Shell(out, "arj x -y " + switches + " " + archive.string()), 0);
        return Tree(out);
    }
    ReaderRun Extract(const fs::path& archive, const fs::path& out) {
        // Without CreateStoredDirs an empty folder such as emptydir would be missing from the
        // output tree.
        reader.CreateStoredDirs = true;
        return RunReader(reader, archive, out);
    }

    testing::TempDir dir;
    TUnArj reader;
};

TEST_F(UnArjTest, EveryMethodExtractsAsArjDoes) {
    QM_REQUIRE_TOOL("arj");
    // The five methods take the three decoding branches in DecodeData: UnStore for 0, the LZH
    // decoder for 1 to 3 and ArjDecodeFastest for 4.
    for (const char* method : {"-m0", "-m1", "-m2", "-m3", "-m4"}) {
        SCOPED_TRACE(method);
        const fs::path archive = Arj(std::string("m") + method + ".arj", method);
        TUnArj tester;
        const ReaderRun test = RunReader(tester, archive);
        EXPECT_TRUE(test.AllPassed());
        EXPECT_EQ(test.verdicts.size(), 6u); // four files and two folders
        EXPECT_TRUE(test.errors.empty());
        TUnArj extractor;
        extractor.CreateStoredDirs = true;
        const ReaderRun run = RunReader(extractor, archive, dir / method);
        EXPECT_TRUE(run.AllPassed());
        // Folders get a verdict but are not counted, hence 4 against the 6 verdicts above.
        EXPECT_EQ(run.count, 4);
        QM_EXPECT_SAME_TREE(Tree(dir / method), ArjExtracted(archive));
        QM_EXPECT_SAME_TREE(Tree(dir / method), Tree(dir / "src"));
    }
}

TEST_F(UnArjTest, SevenZipExtractsTheSameBytes) {
    QM_REQUIRE_TOOL("arj");
    QM_REQUIRE_TOOL("7zz");
    const fs::path archive = Arj("m1.arj", "-m1");
    fs::create_directories(dir / "7z");
    ASSERT_EQ(Shell(dir / "7z", "7zz x -y " + archive.string()), 0);
    Extract(archive, dir / "ours");
    QM_EXPECT_SAME_TREE(Tree(dir / "ours"), Tree(dir / "7z"));
}

TEST_F(UnArjTest, GarbledEntriesAskAgainAfterAWrongPassword) {
    QM_REQUIRE_TOOL("arj");
    for (const std::string method : {"-m1", "-m4"}) {
        SCOPED_TRACE(method);
        const fs::path archive = Arj("g" + method + ".arj", method + " -gsecret");
        std::vector<std::string> answers = {"wrong", "secret"};
        int asked = 0;
        TUnArj garbled;
        garbled.CreateStoredDirs = true;
        garbled.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& password,
                                    bool& tryAgain) {
            // The first two calls answer wrong and secret with tryAgain true; a third would find
            // asked at 2, give an empty password and refuse.
            password = asked < int(answers.size()) ? answers[std::size_t(asked)] : "";
            tryAgain = asked++ < int(answers.size());
        };
        const fs::path out = dir / ("out" + method);
        const ReaderRun run = RunReader(garbled, archive, out);
        // The first entry fails once, then the remembered password opens every entry.
        EXPECT_EQ(asked, 2);
        ASSERT_FALSE(run.verdicts.empty());
        EXPECT_FALSE(run.verdicts[0].second);
        EXPECT_EQ(std::count_if(run.verdicts.begin(), run.verdicts.end(),
                                [](const auto& v) { return !v.second; }),
                  1);
        // The failed try was taken out of the count before the retry, so four files give 4, not 5.
        EXPECT_EQ(run.count, 4);
        QM_EXPECT_SAME_TREE(Tree(out), Tree(dir / "src"));
    }
}

TEST_F(UnArjTest, GarbledEntriesWithoutAPasswordHandlerFail) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("g.arj", "-m1 -gsecret");
    const ReaderRun run = RunReader(reader, archive);
    // Only the folders and the empty file, which arj does not garble, pass.
    EXPECT_EQ(run.count, 1);
    for (const auto& v : run.verdicts)
        EXPECT_EQ(v.second, v.first == "sub" || v.first == "emptydir" || v.first == "empty")
            << v.first;
    EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), "25270 b.bin"), run.errors.end());
}

TEST_F(UnArjTest, AFileSplitOverVolumesIsAppendedWhole) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("vol.arj", "-m1 -v30K");
    ASSERT_TRUE(fs::exists(dir / "vol.a01"));
    std::vector<std::string> asked;
    reader.OnNextVolume = [&](TZipCommon&, std::string& name, const std::string&, bool exists,
                              bool& cancel) {
        // Collecting the names shows that they are built from the archive's own name, beginning
        // with vol.a01. A volume that does not exist is refused, but a whole set does not reach
        // that case, because its last header has no volume flag.
        asked.push_back(fs::path(name).filename().string());
        cancel = !exists;
    };
    const ReaderRun run = Extract(archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_TRUE(run.errors.empty());
    QM_EXPECT_SAME_TREE(Tree(dir / "out"), Tree(dir / "src"));
    EXPECT_EQ(asked.front(), "vol.a01");
    EXPECT_GE(asked.size(), 2u);

    // Tested, the file passes with its last part.
    TUnArj tester;
    tester.OnNextVolume = reader.OnNextVolume;
    EXPECT_TRUE(RunReader(tester, archive).AllPassed());
}

// Selected by a mask, each file that goes on in a later volume is read on there and
// extracted whole, whatever part of the set it begins in.
TEST_F(UnArjTest, ASplitFileSelectedByMaskIsExtractedWhole) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("vol.arj", "-m0 -v30K");
    ASSERT_TRUE(fs::exists(dir / "vol.a02"));
    reader.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
    // One reader serves both runs, so this also relies on ExtractIt clearing the state of the run
    // before. For a file that begins in a later volume, the earlier ones yield no records and the
    // walk still goes on.
    for (const std::string name : {"c.txt", "sub/b.bin"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "out");
        const ReaderRun run = RunReader(reader, archive, dir / "out", {name});
        EXPECT_TRUE(run.AllPassed());
        EXPECT_EQ(run.verdicts.size(), 1u); // one verdict a file, given with its last part
        EXPECT_TRUE(run.errors.empty());
        ASSERT_TRUE(fs::exists(dir / "out" / name));
        EXPECT_EQ(testing::ReadFile(dir / "out" / name), testing::ReadFile(dir / "src" / name));
    }
}

TEST_F(UnArjTest, ARefusedVolumeEndsTheRun) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("vol.arj", "-m1 -v30K");
    reader.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool,
                             bool& cancel) { cancel = true; };
    const ReaderRun run = Extract(archive, dir / "out");
    // Entries of the volumes that were not opened are missing from the output.
    EXPECT_LT(Tree(dir / "out").size(), Tree(dir / "src").size());
    EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), "25443 vol.arj"), run.errors.end());
}

// A missing volume is named, and the file that went on in it fails: no part of it
// passes on its own. Files wholly before the gap pass.
TEST_F(UnArjTest, AMissingVolumeIsNamed) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("vol.arj", "-m0 -v30K");
    ASSERT_TRUE(fs::exists(dir / "vol.a02"));
    // vol.a02 stays, which shows that the gap is not jumped: the reader asks for the next volume
    // and stops there.
    fs::remove(dir / "vol.a01");
    // The entries of the first volume, the last of them going on in the next.
    std::vector<std::string> whole;
    std::string unfinished;
    {
        int error = 0;
        TFileStream32 stream(archive, error, fmOpenRead);
        const ReadAtFn readAt = StreamReadAt(stream);
        TArjHeader h;
        ArjReadHeader(readAt, 0, h);
        // A name with the volume flag goes to unfinished; emplace_back runs just for the others,
        // adding an empty string that the assignment then fills.
        for (std::int64_t pos = h.DataPos; ArjReadHeader(readAt, pos, h) == HeaderRead::Ok; pos = h.NextPos())
            (h.Flags & kArjVolume ? unfinished : whole.emplace_back()) = BackslashToSlash(h.FileName);
    }
    ASSERT_FALSE(unfinished.empty());
    const auto answer = [](TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !exists;
    };
    std::vector<std::pair<std::string, bool>> verdicts;
    for (const std::string& name : whole)
        verdicts.emplace_back(name, true);
    // Comes last because FailWithheld gives it after the volumes have run out.
    verdicts.emplace_back(unfinished, false);
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract ? "extract" : "test");
        TUnArj unarj;
        unarj.OnNextVolume = answer;
        unarj.CreateStoredDirs = true;
        const ReaderRun run = RunReader(unarj, archive, extract ? dir / "out" : fs::path());
        EXPECT_EQ(run.verdicts, verdicts);
        // The failing file adds no error of its own; the volume that would not open is reported
        // once.
        EXPECT_EQ(run.errors, std::vector<std::string>{"25192 vol.a01"});
    }
    TZipLister lister;
    lister.OnNextVolume = answer;
    EXPECT_EQ(testing::RunLister(lister, archive).errors, std::vector<std::string>{"25192 vol.a01"});
}

// A damaged part of a file split over volumes fails the whole file: nothing is left
// under its name, and a file of that name from before stays as it was.
TEST_F(UnArjTest, ADamagedContinuedPartLeavesTheOldFile) {
    QM_REQUIRE_TOOL("arj");
    const fs::path archive = Arj("vol.arj", "-m0 -v30K");
    std::string bytes = testing::ReadFile(dir / "vol.a02");
    // XOR with 0x20 flips one bit, so the byte surely changes while the length stays the same. The
    // middle of the volume lies away from the headers at its start.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    testing::WriteFile(dir / "vol.a02", bytes);
    const std::map<std::string, std::string> source = Tree(dir / "src");
    // Folders are left out, so emptydir has to come from the run itself.
    for (const auto& [name, data] : source)
        if (data != "<dir>") testing::WriteFile(dir / "out" / name, "old");
    reader.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
    const ReaderRun run = Extract(archive, dir / "out");
    EXPECT_FALSE(run.AllPassed());
    int kept = 0;
    for (const auto& [name, data] : Tree(dir / "out")) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(source.count(name));
        // A name may hold the old bytes or the complete new ones; half a file, or good parts
        // around a bad one, fails here.
        if (data == "old")
            ++kept;
        else
            EXPECT_TRUE(data == source.at(name)) << "neither the old file nor the source";
    }
    EXPECT_GE(kept, 1);
    // Equal sizes mean that no source entry is missing and no stray working file is left behind.
    EXPECT_EQ(Tree(dir / "out").size(), source.size());
}

// The continued part of a garbled file fails with the password of the first part and
// passes with the one asked next: the output holds each part once.
TEST_F(UnArjTest, ARetriedContinuedPartIsWrittenOnce) {
    QM_REQUIRE_TOOL("arj");
    // Leaves b.bin alone, 70000 bytes that fill one 40K volume and go on in the second, so the
    // file has two parts.
    fs::remove(dir / "src/c.txt");
    fs::remove(dir / "src/a.txt");
    fs::remove(dir / "src/empty");
    fs::remove_all(dir / "src/emptydir");
    for (const char* set : {"one", "two"}) {
        fs::create_directories(dir / set);
        ASSERT_EQ(Shell(dir / "src", std::string("arj a -r -y -m0 -v40K -g") + set + " ../" + set +
                                         "/v.arj '*'"),
                  0);
    }
    // Puts the second part garbled with two behind the first part garbled with one; both sets come
    // from the same source, so the parts still fit together.
    fs::copy_file(dir / "two/v.a01", dir / "one/v.a01", fs::copy_options::overwrite_existing);
    std::vector<std::string> answers = {"one", "two"};
    std::size_t asked = 0;
    reader.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& password,
                               bool& tryAgain) {
        tryAgain = asked < answers.size();
        if (tryAgain) password = answers[asked++];
    };
    reader.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
    // Part 1 asks, gets one and passes. Part 2 first tries the remembered one, fails its CRC, cuts
    // the output back to the end of part 1, asks again and passes with two.
    const ReaderRun run = Extract(dir / "one/v.arj", dir / "out");
    EXPECT_EQ(asked, 2u);
    // The file's verdict comes with part 2: failed, then passed.
    ASSERT_EQ(run.verdicts.size(), 2u);
    EXPECT_FALSE(run.verdicts[0].second);
    EXPECT_TRUE(run.verdicts[1].second);
    // If the failed try were not cut off, its bytes would stay in the middle and the file would be
    // too long.
    EXPECT_EQ(testing::ReadFile(dir / "out/sub/b.bin"), testing::ReadFile(dir / "src/sub/b.bin"));
}

TEST_F(UnArjTest, FoldersAndLabelsWriteNoFile) {
    QM_REQUIRE_TOOL("arj");
    fs::remove_all(dir / "src");
    fs::create_directories(dir / "src/one/two");
    fs::create_directories(dir / "src/three");
    const fs::path archive = Arj("dirs.arj", "-m1");
    const ReaderRun run = Extract(archive, dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(run.verdicts.size(), 3u);
    QM_EXPECT_SAME_TREE(Tree(dir / "out"), Tree(dir / "src"));

    // A volume label (file type 4) in place of a file.
    testing::WriteFile(dir / "src/three/label", "");
    const fs::path labelled = Arj("label.arj", "-m4");
    const TArjHeader header = HeaderOf(labelled, "three/label");
    ASSERT_GT(header.Offset, 0);
    // Offset 10 in the header is the file type. The file is empty because DecodeData reads no data
    // for a label: the CRC stays at its start value, which matches an entry stored without data.
    testing::Patched(labelled, labelled, std::size_t(header.Offset) + 10, "\x04");
    Reseal(labelled, header.Offset);
    TUnArj tester;
    const ReaderRun labelRun = RunReader(tester, labelled, dir / "labelled");
    EXPECT_TRUE(labelRun.AllPassed());
    EXPECT_FALSE(fs::exists(dir / "labelled/three/label"));
}

// An entry of a method or version this reader does not decode fails by name, in a
// test too; the others pass.
TEST_F(UnArjTest, EntriesThatCannotBeDecodedFail) {
    QM_REQUIRE_TOOL("arj");
    // Offset 6 holds the least version needed and offset 9 the method. The values are the first
    // ones ArjCollect refuses: 4 reaches kMinVersionUnsupported, and 5 is above kFastest.
    const struct {
        const char* what;
        std::size_t at; // from the header's start
        char value;
        std::string error;
    } rows[] = {
        {"method 5", 9, '\x05', "25326 c.txt"},
        {"needs version 4", 6, '\x04', "25402 c.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path archive = Arj("m.arj", "-m1");
        const TArjHeader header = HeaderOf(archive, "c.txt");
        ASSERT_GT(header.Offset, 0);
        testing::Patched(archive, archive, std::size_t(header.Offset) + row.at,
                         std::string(1, row.value));
        Reseal(archive, header.Offset);
        for (const bool test : {true, false}) {
            TUnArj reader;
            const fs::path out = dir / "out";
            fs::remove_all(out);
            const ReaderRun run =
                test ? RunReader(reader, archive) : RunReader(reader, archive, out);
            EXPECT_EQ(run.errors, std::vector<std::string>{row.error});
            std::vector<std::string> failed;
            for (const auto& [name, passed] : run.verdicts)
                if (!passed) failed.push_back(name);
            EXPECT_EQ(failed, std::vector<std::string>{"c.txt"});
            EXPECT_EQ(run.verdicts.size(), 6u); // four files and two folders
        }
        // arj a adds to an archive that exists, so the patched one has to go before the next row
        // builds its own.
        fs::remove(archive);
    }
}

TEST_F(UnArjTest, NamesLeavingTheTargetAreRefused) {
    QM_REQUIRE_TOOL("arj");
    fs::remove_all(dir / "src");
    testing::WriteFile(dir / "src/abcdefgh", "payload");
    testing::WriteFile(dir / "src/zz", "stays");
    const fs::path archive = Arj("t.arj", "-m1");
    const TArjHeader header = HeaderOf(archive, "abcdefgh");
    ASSERT_GT(header.Offset, 0);
    // 4 bytes of id and size and then the fixed part come before the name; with a fixed part of 30
    // bytes it starts 34 past the header's offset.
    const std::size_t nameAt = std::size_t(header.Offset) + 4 + header.FirstHeaderSize;
    // A name that climbs out is refused; a root or drive is taken away.
    const struct {
        std::string name;
        std::string lands; // below the target, empty when refused
    } rows[] = {{"../x", ""}, {"a/../../x", ""}, {"/etc/x", "in/etc/x"}, {"C:\\x", "in/x"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The new name must not change the header's length. The longest, a/../../x, needs 10 bytes
        // with its NUL: the 9 of abcdefgh and its NUL, and the terminator of the empty comment
        // after it.
        const fs::path bad = testing::Patched(archive, dir / "bad.arj", nameAt,
                                              row.name + std::string(1, '\0'));
        Reseal(bad, header.Offset);
        fs::remove_all(dir / "target");
        TUnArj extractor;
        // Extraction goes one folder below target, so that a name climbing out, ../x for instance,
        // would land in target and show up in its Tree.
        const ReaderRun run = RunReader(extractor, bad, dir / "target/in");
        // zz is expected whether or not the patched name is refused: one refusal does not stop the
        // other entry.
        std::map<std::string, std::string> expected = {{"in", "<dir>"}, {"in/zz", "stays"}};
        if (!row.lands.empty()) {
            expected[row.lands] = "payload";
            if (row.lands == "in/etc/x") expected["in/etc"] = "<dir>";
        }
        QM_EXPECT_SAME_TREE(Tree(dir / "target"), expected);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(),
                             "25244 " + fs::path(BackslashToSlash(row.name)).filename().string()),
                  row.lands.empty() ? 1 : 0);
    }
}

TEST_F(UnArjTest, ListingsShowWhatLsarShows) {
    QM_REQUIRE_TOOL("arj");
    QM_REQUIRE_TOOL("lsar");
    for (const char* method : {"-m0", "-m1", "-m4"}) {
        SCOPED_TRACE(method);
        const fs::path archive = Arj(std::string("l") + method + ".arj", method);
        TZipLister lister;
        const testing::ListerRun run = testing::RunLister(lister, archive);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.rows, testing::LsarRows(archive));
        EXPECT_EQ(run.count, 4);
        // The sum of the file sizes written in SetUp, 172000; the folders and the empty file add
        // nothing.
        EXPECT_EQ(run.unpacked, 12000 + 90000 + 70000);
    }
}

// lsar lists each part of a continued file on its own; the listing shows one entry
// with the sizes of all parts, and a listing opened at the second volume leaves out
// the part continued there.
TEST_F(UnArjTest, ListingsAcrossVolumes) {
    QM_REQUIRE_TOOL("arj");
    fs::remove(dir / "src/c.txt");
    // With c.txt gone, 82000 bytes are stored, which at 30K a volume makes three volumes and so
    // the two questions expected below.
    const fs::path archive = Arj("vol.arj", "-m0 -v30K");
    ASSERT_TRUE(fs::exists(dir / "vol.a02"));
    int asked = 0;
    TZipLister lister;
    lister.OnNextVolume = [&](TZipCommon&, std::string&, const std::string&, bool exists,
                              bool& cancel) {
        ++asked;
        cancel = !exists;
    };
    const testing::ListerRun run = testing::RunLister(lister, archive);
    EXPECT_EQ(asked, 2);
    // Stored data is as long packed as unpacked, so the joined parts give 70000 twice.
    EXPECT_NE(std::find(run.rows.begin(), run.rows.end(), "sub/b.bin\t70000\t70000"),
              run.rows.end());
    EXPECT_EQ(run.count, 3);

    TZipLister second;
    second.OnNextVolume = lister.OnNextVolume;
    const testing::ListerRun fromTwo = testing::RunLister(second, dir / "vol.a01");
    for (const std::string& row : fromTwo.rows)
        EXPECT_EQ(row.find("sub/b.bin"), std::string::npos) << row;

    // Without the next volume the entry waiting for it is not listed.
    TZipLister refused;
    refused.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool,
                              bool& cancel) { cancel = true; };
    const testing::ListerRun cut = testing::RunLister(refused, archive);
    for (const std::string& row : cut.rows)
        EXPECT_EQ(row.find("sub/b.bin"), std::string::npos) << row;
}

} // namespace
} // namespace qm
