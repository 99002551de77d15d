/*
 * Checks the RAR reader, and in places the lister, against archives that a script writes into a
 * temporary folder. Rar builds an archive and has lsar and bsdtar read it, so a test requires both
 * tools before calling it. Errors, verdicts and counts of a run are compared with fixed values,
 * and the output folder with the files expected, which also shows a file left over. The last tests
 * cut or patch an archive and look for damage that goes through unnoticed.
 */
#include "archive/formats/acerar/UnRar.h"
#include "archive/core/Crc.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "platform/LibraryLoader.h"

#include <gtest/gtest.h>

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

class UnRarTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        // The sizes 3000 and 20000 come back in the rows the lister tests expect.
        testing::WriteFile(dir / "a", Noise(3000, 1));
        testing::WriteFile(dir / "b", Noise(20000, 2));
    }
    // A generated archive, checked with lsar and bsdtar first.
    fs::path Rar(const std::string& name, const std::string& args) {
        const std::string script = std::string(std::getenv("QM_SOURCE_DIR")) +
                                   "/archive/formats/acerar/tests/rar4_stored.py";
        EXPECT_EQ(Shell(dir.path(), "python3 " + testing::Quoted(script) + " " + name + " " + args), 0);
        EXPECT_EQ(Shell(dir.path(), "lsar " + name), 0);
        EXPECT_EQ(Shell(dir.path(), "bsdtar -tf " + name), 0);
        return dir / name;
    }
    testing::TempDir dir;
};

TEST_F(UnRarTest, StoredEntriesWithAUnixFolder) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    // An argument ending in a slash makes a folder; name=file stores that file under the name.
    const fs::path rar = Rar("t.rar", "dir/ dir/a=a b=b");
    TUnRar reader;
    const ReaderRun run = RunReader(reader, rar, dir / "out");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    // The folder is not counted: its mode marks it as a Unix folder, which the reader passes over.
    // It still shows up among the three paths of the tree, because dir/a needs it.
    EXPECT_EQ(run.count, 2);
    EXPECT_TRUE(run.AllPassed());
    const auto tree = Tree(dir / "out");
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_TRUE(tree.count("dir/a") && tree.at("dir/a") == Noise(3000, 1));
    EXPECT_TRUE(tree.count("b") && tree.at("b") == Noise(20000, 2));
    // Every selected file is handled: reading stops after the last one.
    TUnRar one;
    // The scan counts one match, so the loop ends once dir/a has passed and does not go on to the
    // next file.
    const ReaderRun first = RunReader(one, rar, dir / "one", {"dir/a"});
    EXPECT_EQ(first.verdicts, (std::vector<std::pair<std::string, bool>>{{"dir/a", true}}));

    TUnRar tester;
    const ReaderRun test = RunReader(tester, rar);
    EXPECT_EQ(test.verdicts.size(), 2u);
    EXPECT_TRUE(test.AllPassed());
}

// A failed check leaves the file that was at the target as it was.
// A Unix link is a file holding its target, as zip's are: never passed over (its
// mode's low bits are no folder attribute).
TEST_F(UnRarTest, LinksAreFilesHoldingTheirTarget) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    // The link's data is the text dir/a. A link's mode such as 0xA1FF has the bit 0x10 set, which
    // in DOS attributes means a folder, so a reader that ignored the host would take it for one.
    const fs::path rar = Rar("l.rar", "a=a 'link->dir/a' b=b");
    TUnRar reader;
    ReaderRun run = RunReader(reader, rar, dir / "out");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(run.Passes(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{
                                     {"a", Noise(3000, 1)}, {"link", "dir/a"}, {"b", Noise(20000, 2)}}));
    TUnRar tester;
    run = RunReader(tester, rar);
    EXPECT_EQ(run.verdicts, (std::vector<std::pair<std::string, bool>>{
                                {"a", true}, {"link", true}, {"b", true}}));
}

TEST_F(UnRarTest, CrcErrorKeepsTheUsersFile) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    const fs::path rar = Rar("bad.rar", "--bad-crc b a=a b=b");
    testing::WriteFile(dir / "out/b", "the user's own b");
    TUnRar reader;
    const ReaderRun run = RunReader(reader, rar, dir / "out");
    EXPECT_EQ(run.verdicts,
              (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", false}}));
    EXPECT_EQ(testing::ReadFile(dir / "out/b"), "the user's own b");
    // Two files, the new one and the user's own: the temporary file beside the target is gone.
    EXPECT_EQ(Tree(dir / "out").size(), 2u);
}

TEST_F(UnRarTest, Volumes) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    const fs::path rar = Rar("v.rar", "--volumes 2 a=a b=b");
    int asked = 0;
    TUnRar reader;
    // Leaves the proposed name as it is, so the test also fixes what is proposed: v.r00 after
    // v.rar. Any other name or a missing file cancels.
    reader.OnNextVolume = [&asked](TZipCommon&, std::string& name, const std::string&,
                                   bool exists, bool& cancel) {
        ++asked;
        cancel = !exists || fs::path(name).filename() != "v.r00";
    };
    const ReaderRun run = RunReader(reader, rar, dir / "out");
    // Two volumes mean one question, put before the first entry.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(testing::ReadFile(dir / "out/b"), Noise(20000, 2));

    // Refusing the volume cancels the run before anything is written.
    TUnRar refusing;
    // The refusal makes OnChangeVolume set the cancel flag while the first header is read, so no
    // entry begins and no verdict is given.
    refusing.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool,
                               bool& cancel) { cancel = true; };
    const ReaderRun refused = RunReader(refusing, rar, dir / "refused");
    EXPECT_TRUE(refused.verdicts.empty());
    EXPECT_TRUE(Tree(dir / "refused").empty());
}

// What this build's backend cannot read is refused with a clear error.
// A set numbered name.partN.rar is listed whole: the lister asks for the part after
// the first by that name.
TEST_F(UnRarTest, PartNumberedVolumesAreListed) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    const fs::path rar = Rar("s.part1.rar", "--volumes 2 a=a b=b");
    std::vector<std::string> asked;
    TZipLister lister;
    lister.OnNextVolume = [&asked](TZipCommon&, std::string& name, const std::string&,
                                   bool exists, bool& cancel) {
        asked.push_back(fs::path(name).filename().string());
        cancel = !exists;
    };
    const testing::ListerRun listing = testing::RunLister(lister, rar);
    EXPECT_EQ(asked, std::vector<std::string>{"s.part2.rar"});
    EXPECT_EQ(listing.rows, (std::vector<std::string>{"a\t3000\t3000", "b\t20000\t20000"}));
    EXPECT_EQ(listing.errors, std::vector<std::string>{});
}

// A self-extracting archive (a program whose DOS image ends where the archive begins)
// is tested and extracted as it is listed.
TEST_F(UnRarTest, SelfExtractingArchives) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    std::string program(1024, '\0');
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end. Replacing
    // five bytes by five leaves the program at 1024 bytes.
    program.replace(0, 5, std::string("MZ\0\0\3", 5));  // 3 pages: the image ends at 1024
    const fs::path rar = Rar("x.rar", "a=a b=b");
    // Puts the archive at offset 1024, so its first file block moves from 20 to 1044 and the
    // header walk has to begin at ArchiveStart.
    testing::WriteFile(dir / "x.exe", program + testing::ReadFile(rar));
    TZipLister lister;
    EXPECT_EQ(testing::RunLister(lister, dir / "x.exe").rows,
              (std::vector<std::string>{"a\t3000\t3000", "b\t20000\t20000"}));
    TUnRar tester;
    ReaderRun run = RunReader(tester, dir / "x.exe");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(run.Passes(), (std::vector<bool>{true, true}));
    TUnRar reader;
    run = RunReader(reader, dir / "x.exe", dir / "out");
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    EXPECT_EQ(Tree(dir / "out"),
              (std::map<std::string, std::string>{{"a", Noise(3000, 1)}, {"b", Noise(20000, 2)}}));
}

TEST_F(UnRarTest, UnsupportedArchives) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    const fs::path rar = Rar("enc.rar", "--encrypted b a=a b=b");
    int asked = 0;
    TUnRar reader;
    // No OnEnd handler is set, so OnError is the place where the failed entry has to show.
    reader.FileSpec = {"*"};
    reader.SetArchiveFile(rar.string());
    reader.OnGetPassword = [&asked](TZipCommon&, const std::string&, std::string& password,
                                    bool& go) {
        ++asked;
        password = "secret";
        go = true;
    };
    std::vector<std::string> errors;
    reader.OnError = [&errors](TZipCommon&, const std::string& file, const std::string&,
                               const std::string&, int code) {
        errors.push_back(std::to_string(code) + " " + fs::path(file).filename().string());
    };
    reader.SetExtractDir((dir / "out").string());
    reader.Extract();
    // The reader asks once and hands the password over, but the library still refuses the entry,
    // and ErrorMessage turns its result into 25290.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"25290 b"});
    EXPECT_EQ(testing::ReadFile(dir / "out/a"), Noise(3000, 1));
    EXPECT_FALSE(fs::exists(dir / "out/b"));

    // The length 8 is given because the text ends in a zero byte. ScanHeaders returns on this
    // signature without counting anything, so the refusal is left to the library.
    testing::WriteFile(dir / "five.rar", std::string("Rar!\x1a\x07\x01\x00", 8) + Noise(200, 4));
    TUnRar five;
    EXPECT_EQ(RunReader(five, dir / "five.rar", dir / "out5").errors,
              std::vector<std::string>{"25243 five.rar"});
    TZipLister fiveLister;
    const testing::ListerRun fiveListing = testing::RunLister(fiveLister, dir / "five.rar");
    EXPECT_TRUE(fiveListing.rows.empty());
    EXPECT_EQ(fiveListing.errors, std::vector<std::string>{"25243 five.rar"});

    // The switch outlasts the reader, so it goes back on straight after the run; later tests need
    // the library.
    platform::SetLibraryEnabled(platform::rarlib::kRarLibrary, false);
    TUnRar absent;
    const ReaderRun run = RunReader(absent, rar, dir / "absent");
    platform::SetLibraryEnabled(platform::rarlib::kRarLibrary, true);
    EXPECT_EQ(run.errors, std::vector<std::string>{"25260 enc.rar"});
}

// An encrypted entry between plain ones fails by name; the entries after it are
// listed, tested and extracted all the same. A mode's group-write bit is no folder
// attribute.
TEST_F(UnRarTest, EncryptedEntryInTheMiddle) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    testing::WriteFile(dir / "p1", "p1");
    testing::WriteFile(dir / "p2", "p2");
    testing::WriteFile(dir / "p3", "p3");
    // The modes differ in one bit: 0664 is 0x1B4 and holds 0x10, the DOS folder attribute, while
    // 0644 is 0x1A4 and does not. Entries of both have to be taken for plain files.
    for (const char* mode : {"644", "664"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(dir / "out");
        const fs::path rar =
            Rar("mid.rar", std::string("--mode ") + mode + " --encrypted p2 p1=p1 p2=p2 p3=p3");
        TZipLister lister;
        EXPECT_EQ(testing::RunLister(lister, rar).rows,
                  (std::vector<std::string>{"p1\t2\t2", "p2\t2\t2", "p3\t2\t2"}));
        const std::vector<std::pair<std::string, bool>> verdicts{
            {"p1", true}, {"p2", false}, {"p3", true}};
        TUnRar tester;
        const ReaderRun test = RunReader(tester, rar);
        EXPECT_EQ(test.verdicts, verdicts);
        // No password event: that is said too.
        const std::vector<std::string> errors{"26517 p2", "25290 p2"};
        EXPECT_EQ(test.errors, errors);
        // Three entries begin, and the failed one is taken off again.
        EXPECT_EQ(test.count, 2);
        TUnRar extractor;
        const ReaderRun extract = RunReader(extractor, rar, dir / "out");
        EXPECT_EQ(extract.verdicts, verdicts);
        EXPECT_EQ(extract.errors, errors);
        EXPECT_EQ(Tree(dir / "out"),
                  (std::map<std::string, std::string>{{"p1", "p1"}, {"p3", "p3"}}));
        // arctool: p2 is named and the run ends non-zero.
        const testing::CommandResult run = testing::RunCommand(
            {"sh", "-c", "\"$0\" test \"$1\" 2>&1", std::getenv("QM_ARCTOOL"), rar.string()});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find("p3\tOK"), std::string::npos);
        EXPECT_NE(run.output.find("p2\tFAILED"), std::string::npos);
        EXPECT_NE(run.output.find("Password protected: p2"), std::string::npos);
    }
}

TEST_F(UnRarTest, TraversalNamesStayInside) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    for (const char* name : {"../x", "/abs", "a\\..\\..\\x", "C:\\x", "sub/../../x"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "work");
        // With the target one level below work, a name that climbs once lands in work and one that
        // climbs twice lands in the folder above; both places are checked.
        fs::create_directories(dir / "work/out");
        const std::string script = std::string(std::getenv("QM_SOURCE_DIR")) +
                                   "/archive/formats/acerar/tests/rar4_stored.py";
        ASSERT_EQ(Shell(dir.path(), "python3 " + testing::Quoted(script) + " work/t.rar " +
                                 testing::Quoted(std::string(name) + "=a")),
                  0);
        TUnRar reader;
        RunReader(reader, dir / "work/t.rar", dir / "work/out");
        for (const auto& entry : Tree(dir / "work"))
            EXPECT_TRUE(entry.first == "t.rar" || entry.first.rfind("out", 0) == 0) << entry.first;
        EXPECT_EQ(Tree(dir.path()).count("x"), 0u);
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST_F(UnRarTest, CutAndFlippedArchivesEnd) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    // Replaces the fixture's larger files, so the archive to be damaged is small.
    testing::WriteFile(dir / "a", Noise(100, 1));
    testing::WriteFile(dir / "b", Noise(50, 2));
    testing::TestDamagedCopies<TUnRar>(Rar("small.rar", "d/ d/a=a b=b"), dir.path());
}

// Crafted sizes in the first file block: refused with a clear error, nothing passes.
TEST_F(UnRarTest, CraftedBlockSizes) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    const fs::path rar = Rar("t.rar", "a=a b=b");
    // Added to a field's position within the block: HeadSize at 5 sits at 25 in the file,
    // PackedSize at 7 sits at 27, and NameLength at 26 sits at 46.
    constexpr std::size_t first = 20; // after the marker and the archive header
    // A HeadSize of 0 would keep a walk on the same block, and one of 20 ends before NameLength,
    // which sits at 26. The last two values reach past the end of the file.
    const struct {
        const char* what;
        std::size_t offset;
        std::string patch;
    } rows[] = {
        {"HeadSize 0", first + 5, testing::Le(0, 2)},
        {"HeadSize below the fixed part", first + 5, testing::Le(20, 2)},
        {"NameLength 65535", first + 26, testing::Le(65535, 2)},
        {"PackedSize past the end", first + 7, testing::Le(0xFFFFFFF0, 4)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path bad = testing::Patched(rar, dir / "bad.rar", row.offset, row.patch);
        TUnRar reader;
        const ReaderRun run = RunReader(reader, bad, dir / "out");
        EXPECT_FALSE(run.errors.empty());
        // No verdict at all is accepted too, as the run may end before the entry begins.
        for (const auto& verdict : run.verdicts)
            EXPECT_FALSE(verdict.second) << verdict.first;
        EXPECT_FALSE(fs::exists(dir / "out/a"));
        // Otherwise the check for out/a could see what an earlier row wrote.
        fs::remove_all(dir / "out");
    }
}

TEST_F(UnRarTest, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("lsar");
    QM_REQUIRE_TOOL("bsdtar");
    testing::WriteNoiseFiles(dir.path(), 4, 900);
    const fs::path archive = Rar("four.rar", "f1=f1 f2=f2 f3=f3 f4=f4");
    testing::DamageSpots spots;
    spots.flipAt = 20;  // the date, under the header's CRC
    spots.cutAt = 12;
    // PackedSize takes four bytes from offset 7, low byte first, so one more in its second byte
    // adds 256.
    spots.sizeAt = 8;   // the packed size grows by 256
    // Makes the header's check value fit the changed bytes again, so the damage has to be noticed
    // by other means. The value is the low 16 bits of a CRC-32 over the header without its first
    // two bytes, where it is stored low byte first: of a 34-byte header, 32 bytes are counted.
    spots.reseal = [](std::string& bytes, std::size_t at) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        const std::size_t size = Get16(p + 5);
        std::uint32_t crc = kCrc32Start;
        UpdateCrc32(p + 2, size - 2, crc);
        crc = ~crc;
        bytes[at] = static_cast<char>(crc);
        bytes[at + 1] = static_cast<char>(crc >> 8);
    };
    // The verdict of bsdtar on each copy serves as a second opinion. Lines that begin with its own
    // name are its messages, not entries, and are turned down.
    testing::CheckArchiveDamage(archive, 4, spots, dir.path(), [](const fs::path& copy) {
        return testing::PeerVerdict("bsdtar -tf \"$0\"", copy, [](const std::string& line) {
            return line.rfind("bsdtar:", 0) != 0;
        });
    });
}

} // namespace
} // namespace qm
