/*
 * Packs a small source tree with the cabinet writer and has other tools, the project's own reader
 * and the lister read the result back. The fixture lays out three files under src, and Run packs
 * chosen masks from there into an archive, gathering the result and the error codes. Most tests
 * then compare an extracted tree with src, so a change to src between two runs decides what the
 * cabinet must hold. The type words and the next-cabinet answer are checked on the writer
 * directly, without a run.
 */
#include "archive/formats/cab/MakeCab.h"
#include "archive/formats/cab/UnCab.h"
#include "archive/formats/cab/tests/CabTestSupport.h"
#include "archive/formats/testing/ListerRun.h"
#include "platform/LibraryLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace platform::cabinet;
using testing::Noise;
using testing::Shell;
using testing::Text;
using testing::Tree;

// What Compress returned, which the tests compare with the number of files packed in that run, and
// the codes given to OnError in the order they came.
struct WriterRun {
    int result = 0;
    std::vector<int> errors;
};

class MakeCabTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterArchiveFormats();
        fs::create_directories(dir / "src/sub");
        // A cabinet block holds at most 32768 bytes unpacked, so 150000 bytes need more than four
        // blocks. The second text starts 9 characters in, which makes it differ from the beginning
        // of the first, and the empty file gives an entry without data.
        testing::WriteFile(dir / "src/a.txt", Text(150000));
        testing::WriteFile(dir / "src/sub/b.txt", Text(70000).substr(9));
        testing::WriteFile(dir / "src/empty", "");
    }
    // The masks are taken by value because they are rewritten to full paths under src and then
    // moved into the writer. Handlers other than OnError stay as the caller set them before the
    // call.
    WriterRun Run(TMakeCab& cab, const fs::path& archive, std::vector<std::string> masks = {"*"},
                  TSwitch which = swAdd) {
        WriterRun run;
        // The handler refers to the local run, so the writer must not report errors once this
        // method has returned.
        cab.OnError = [&run](TZipCommon&, const std::string&, const std::string&,
                             const std::string&, int code) { run.errors.push_back(code); };
        cab.Switch = which;
        cab.StoredDirNames = sdExplorer_UserDefineDefaultDir;
        // With src as the default folder, src/sub/b.txt is stored as sub/b.txt, which lets an
        // extracted tree be compared with src directly.
        cab.DefaultDir = (dir / "src").string() + "/";
        for (std::string& m : masks)
            m = (dir / "src" / m).string();
        cab.FileSpec = std::move(masks);
        cab.SetArchiveFile(archive.string());
        run.result = cab.Compress();
        return run;
    }
    testing::TempDir dir;
};

TEST_F(MakeCabTest, StoreAndMsZipCabinetsPassThePeers) {
    // cabextract and 7zz only test the cabinet here; gcab and bsdtar extract it for the tree
    // comparison.
    for (const char* tool : {"cabextract", "gcab", "bsdtar", "7zz"})
        QM_REQUIRE_TOOL(tool);
    // Also in a folder whose path is longer than a cabinet name field.
    const fs::path deep = dir / std::string(120, 'd') / std::string(150, 'e');
    // The two parts add 120 + 1 + 150 = 271 characters to the path, while each stays below the
    // usual 255-byte limit for a single file name.
    fs::create_directories(deep);
    for (const fs::path& folder : {dir.path(), deep})
        for (TCompressMethod method : {cmStore, cmMsZip}) {
            SCOPED_TRACE(::testing::Message() << method << " in " << folder);
            const fs::path archive = folder / "made.cab";
            // A run adds to a cabinet that is already there, so the one left by the method before
            // has to go first.
            fs::remove(archive);
            TMakeCab cab;
            cab.SetCompressMethod(method);
            const WriterRun run = Run(cab, archive);
            EXPECT_EQ(run.errors, std::vector<int>{});
            EXPECT_EQ(run.result, 3);
            EXPECT_EQ(Shell(folder, "cabextract -t made.cab"), 0);
            EXPECT_EQ(Shell(folder, "7zz t made.cab"), 0);
            fs::remove_all(dir / "peer");
            fs::create_directories(dir / "peer");
            ASSERT_EQ(Shell(folder,
                            "gcab -x -C " + testing::Quoted((dir / "peer").string()) + " made.cab"),
                      0);
            QM_EXPECT_SAME_TREE(Tree(dir / "peer"), Tree(dir / "src"));
            // Emptied between the two extractors; otherwise files from gcab could stand in for
            // ones bsdtar failed to write.
            fs::remove_all(dir / "peer");
            fs::create_directories(dir / "peer");
            ASSERT_EQ(
                Shell(folder, "bsdtar -xf made.cab -C " + testing::Quoted((dir / "peer").string())),
                0);
            QM_EXPECT_SAME_TREE(Tree(dir / "peer"), Tree(dir / "src"));
            TUnCab reader;
            const testing::ReaderRun back = testing::RunReader(reader, archive, dir / "back");
            EXPECT_TRUE(back.AllPassed());
            QM_EXPECT_SAME_TREE(Tree(dir / "back"), Tree(dir / "src"));
            fs::remove_all(dir / "back");
        }
}

// Adding to a cabinet, ours or one gcab made, keeps its entries: the new file replaces
// the old entry of its name, and cabextract reads every entry back.
TEST_F(MakeCabTest, AddingToACabinetKeepsItsEntries) {
    for (const char* tool : {"cabextract", "gcab"})
        QM_REQUIRE_TOOL(tool);
    for (const bool peerMade : {false, true}) {
        SCOPED_TRACE(peerMade ? "gcab" : "ours");
        const fs::path archive = dir / "made.cab";
        fs::remove(archive);
        // The pass before left the replacement text here. Without the long text back, the old and
        // new a.txt would be equal and the comparison could not tell which one the cabinet kept.
        testing::WriteFile(dir / "src/a.txt", Text(150000));
        if (peerMade) {
            ASSERT_EQ(Shell(dir / "src", "gcab -c -z ../made.cab a.txt sub/b.txt empty"), 0);
        } else {
            TMakeCab first;
            ASSERT_EQ(Run(first, archive).result, 3);
        }
        testing::WriteFile(dir / "src/new.txt", "a new file\n");
        testing::WriteFile(dir / "src/a.txt", "a.txt replaced\n");
        TMakeCab second;
        second.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, TDateTime,
                                  TDateTime, std::uint32_t, std::uint32_t, int, int,
                                  bool& replace) { replace = true; };
        // The result counts the two files packed now, not the four entries the cabinet then holds;
        // sub/b.txt and empty can only come from the old cabinet.
        const WriterRun run = Run(second, archive, {"a.txt", "new.txt"});
        EXPECT_EQ(run.errors, std::vector<int>{});
        EXPECT_EQ(run.result, 2);
        fs::remove_all(dir / "peer");
        fs::create_directories(dir / "peer");
        ASSERT_EQ(Shell(dir.path(), "cabextract -q -d peer made.cab"), 0);
        QM_EXPECT_SAME_TREE(Tree(dir / "peer"), Tree(dir / "src"));
        fs::remove(dir / "src/new.txt");
    }
}

// After an add without a method to an LZX or Quantum cabinet, the listing names each
// entry's own folder's method: the old entries keep theirs, the new one is MSZIP.
TEST_F(MakeCabTest, TheListingNamesEachEntrysFolderMethod) {
    const struct {
        TCompressMethod first;
        const char* name;
    } cases[] = {{cmLzx, "Lzx"}, {cmQuantum, "Quantum"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "mixed.cab";
        fs::remove(archive);
        TMakeCab first;
        first.SetCompressMethod(c.first);
        ASSERT_EQ(Run(first, archive, {"a.txt"}).result, 1);
        testing::WriteFile(dir / "src/new.txt", "a new file\n");
        // A cabinet records the compression method per folder, not per entry, so the two methods
        // can stand side by side only in separate folders.
        TMakeCab second;
        ASSERT_EQ(Run(second, archive, {"new.txt"}).result, 1);
        TZipLister lister;
        std::vector<std::string> methods;
        lister.OnRead = [&methods](TZipCommon& z, std::int64_t, int) {
            methods.push_back(z.Entry.FileName + " " + z.Entry.MethodName);
        };
        lister.FileSpec = {"*"};
        lister.SetArchiveFile(archive.string());
        ASSERT_TRUE(lister.Activate());
        EXPECT_EQ(methods, (std::vector<std::string>{std::string("a.txt ") + c.name, "new.txt MsZIP"}));
        fs::remove(dir / "src/new.txt");
    }
}

// A source that vanishes during the run is reported, and the cabinet holds the others.
TEST_F(MakeCabTest, AVanishedSourceIsReportedAndTheOthersWritten) {
    QM_REQUIRE_TOOL("cabextract");
    TMakeCab cab;
    // The file goes away when the writer announces it, after the mask has already matched it. That
    // is why the error is about a missing file, and why src itself then holds just the two files
    // expected back.
    cab.OnBegin = [this](TZipCommon&, const std::string& name, int, bool&) {
        if (name == "a.txt") fs::remove(dir / "src/a.txt");
    };
    const WriterRun run = Run(cab, dir / "made.cab");
    EXPECT_EQ(run.errors, std::vector<int>{msgFileNotFound});
    EXPECT_EQ(run.result, 2);
    fs::create_directories(dir / "peer");
    ASSERT_EQ(Shell(dir.path(), "cabextract -q -d peer made.cab"), 0);
    QM_EXPECT_SAME_TREE(Tree(dir / "peer"), Tree(dir / "src"));
}

// A new cabinet follows the umask, as every other writer's output does.
TEST_F(MakeCabTest, ANewCabinetFollowsTheUmask) {
    // The umask belongs to the whole process, so it is put back right after the run, before an
    // ASSERT could leave the test early.
    const mode_t old = ::umask(022);
    TMakeCab cab;
    const WriterRun run = Run(cab, dir / "made.cab");
    ::umask(old);
    ASSERT_EQ(run.result, 3);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "made.cab").c_str(), &st), 0);
    // 0666 without the bits of 022 gives 0644; a file kept at a private mode such as 0600 would
    // fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The type words after the clamps. Quantum's word names Quantum whatever QuantumType
// says (the type only numbers the method reported).
TEST_F(MakeCabTest, TypeWords) {
    TMakeCab cab;
    cab.SetCompressMethod(cmLzx);
    cab.SetLzxLevel(25);
    // The low byte is the LZX type 3 and the high byte the window, with 25 brought down to 21:
    // 5379.
    EXPECT_EQ(cab.CompressionTypeWord(), 21 * 256 + 3);
    cab.SetCompressMethod(cmQuantum);
    cab.SetQuantumMemory(5);
    cab.SetQuantumLevel(0);
    // Quantum has type 2, the level from bit 4 and the memory from bit 8. Level 0 is raised to 1
    // and memory 5 to 10, giving 2 + 16 + 2560 = 2578.
    EXPECT_EQ(cab.CompressionTypeWord(), 2 + 1 * 16 + 10 * 256);
    cab.QuantumType = ctLzx;
    EXPECT_EQ(cab.CompressionTypeWord(), 2 + 1 * 16 + 10 * 256);
}

// Three runs over a finished cabinet come to nothing in different ways: an unsupported switch, a
// cancel from inside the run, and the cabinet library switched off. The checks at the end cover
// all three together, so the archive must stay the same byte for byte throughout.
TEST_F(MakeCabTest, FailuresKeepTheOldCabinet) {
    const fs::path archive = dir / "made.cab";
    TMakeCab first;
    ASSERT_EQ(Run(first, archive).result, 3);
    const std::string before = testing::ReadFile(archive);

    TMakeCab deleting;
    EXPECT_EQ(Run(deleting, archive, {"a.txt"}, swDelete).errors, std::vector<int>{25243});

    TMakeCab cancelling;
    cancelling.OnBegin = [](TZipCommon& c, const std::string& name, int, bool&) {
        if (name.find("b.txt") != std::string::npos) c.SetCancel(true);
    };
    Run(cancelling, archive);

    platform::SetLibraryEnabled(kCabinetLibrary, false);
    TMakeCab absent;
    const WriterRun without = Run(absent, archive);
    // Switched back on as soon as the run is over, since the setting is not part of the writer and
    // later runs need the library.
    platform::SetLibraryEnabled(kCabinetLibrary, true);
    EXPECT_EQ(without.errors, std::vector<int>{25261});

    EXPECT_EQ(testing::ReadFile(archive), before);
    // Only the top level is looked at; a temporary file left beside the archive by one of the runs
    // would show up here.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_TRUE(entry.path().filename() == "made.cab" || entry.path().filename() == "src")
            << entry.path();
    }
}

// The next-cabinet question is never met in a run (no set is split); its answers.
TEST_F(MakeCabTest, GetNextCabinetAnswers) {
    // The using declaration makes the method public in this local type, so the test can call it
    // without a run.
    struct Writer : TMakeCab {
        using TMakeCab::GetNextCabinet;
    } cab;
    CabParameters p;
    // The name is filled in first so that the check below can show it being cleared when nobody
    // answers.
    std::strcpy(p.CabinetName, "first.cab");
    EXPECT_FALSE(cab.GetNextCabinet(p, 100)); // no handler: abort
    EXPECT_EQ(std::string(p.CabinetName), "");
    int previous = 0;
    cab.OnGetNextCabinet = [&previous](TZipCommon&, CabParameters&, std::string& name, int size,
                                       bool& abort) {
        previous = size;
        // The answer is one full path, which is split behind the last slash: the path field keeps
        // the slash and the name field gets the rest.
        name = "/some/folder/next.cab";
        abort = false;
    };
    EXPECT_TRUE(cab.GetNextCabinet(p, 1234));
    EXPECT_EQ(previous, 1234);
    EXPECT_EQ(std::string(p.CabinetName), "next.cab");
    EXPECT_EQ(std::string(p.CabinetPath), "/some/folder/");
}

} // namespace
} // namespace qm
