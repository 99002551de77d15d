#include "archive/formats/check/ZipCheck.h"
#include "archive/formats/check/CheckReaders.h"

#include "archive/core/ZipCrypt.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/RejectedPasswords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace qm {
namespace {

namespace fs = std::filesystem;

struct CheckRun {
    std::vector<std::pair<std::string, bool>> statuses;
    std::vector<std::string> ends;
    std::vector<int> errors;
    // Whether each OnStatus came from the internal reader, not from the tester.
    bool senderIsReader = true;
};

// Collects what the tester reports into run.
void Wire(TZipCheck& check, CheckRun& run) {
    RegisterArchiveFormats();
    check.OnStatus = [&run, &check](TZipCommon& sender, const std::string& name, bool pass) {
        run.statuses.emplace_back(BackslashToSlash(name), pass);
        if (&sender == &check) run.senderIsReader = false;
    };
    check.OnEnd = [&run](TZipCommon&, const std::string& name) { run.ends.push_back(name); };
    check.OnError = [&run](TZipCommon&, const std::string&, const std::string&, const std::string&,
                           int code) { run.errors.push_back(code); };
    check.FileSpec = {"*"};
}

CheckRun RunCheck(TZipCheck& check, const fs::path& archive) {
    CheckRun run;
    Wire(check, run);
    check.SetArchiveFile(archive.string());
    check.Activate();
    return run;
}

bool AllPassed(const CheckRun& run) {
    for (const auto& status : run.statuses)
        if (!status.second) return false;
    return !run.statuses.empty();
}

// Bytes that do not compress, so that every writer stores them, with a marker in the
// middle whose first byte the damaged copies flip.
std::string Incompressible() {
    std::mt19937 random(5);
    std::string bytes;
    for (int i = 0; i < 4000; ++i) {
        if (i == 2000) bytes += "MARKERMARKER";
        bytes.push_back(static_cast<char>(random() & 0xFF));
    }
    return bytes;
}

// A copy with one bit flipped in the marker, or in the middle when the marker was
// coded away.
fs::path Damaged(const fs::path& archive, const fs::path& target) {
    std::string bytes = testing::ReadFile(archive);
    std::size_t at = bytes.find("MARKER");
    if (at == std::string::npos) at = bytes.size() / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    testing::WriteFile(target, bytes);
    return target;
}

TEST(CheckReaders, ColumnsByType) {
    RegisterArchiveFormats();
    const std::vector<TArcType> both = {
        atAce,    atArc, atArcExe, atArj, atArjExe, atBh,  atBhExe, atGZip, atJar,    atLha,
        atLhaExe, atLzh, atLzhExe, atRar, atRarExe, atTar, atUUE,   atZip,  atZipExe, atZoo};
    for (int t = 0; t < kArcTypeCount; ++t) {
        const auto type = static_cast<TArcType>(t);
        SCOPED_TRACE(ArcTypeName(type));
        const bool listed = std::find(both.begin(), both.end(), type) != both.end();
        EXPECT_EQ(ColumnTakes(TCheckColumn::Tester, type), listed || type == atZipMV);
        EXPECT_EQ(ColumnTakes(TCheckColumn::Runner, type), listed || type == atCab);
    }
    // The readers that exist come from the format table; zip keeps long comments.
    for (const TArcType type : {atZip, atJar, atArj, atArc, atZoo, atTar, atGZip}) {
        SCOPED_TRACE(ArcTypeName(type));
        const auto reader = MakeColumnReader(TCheckColumn::Tester, type);
        ASSERT_NE(reader, nullptr);
        if (type == atZip) {
            EXPECT_EQ(reader->ZipCmntBufSize(), 32000);
        }
    }
    EXPECT_NE(MakeColumnReader(TCheckColumn::Tester, atZipMV), nullptr);
    EXPECT_EQ(MakeColumnReader(TCheckColumn::Runner, atZipMV), nullptr);
    EXPECT_EQ(MakeColumnReader(TCheckColumn::Tester, atJarExe), nullptr);
}

class ZipCheckTest : public ::testing::Test {
protected:
    void SetUp() override { testing::WriteFile(dir / "src/f.bin", Incompressible()); }
    int Shell(const std::string& line) { return testing::Shell(dir / "src", line); }
    testing::TempDir dir;
};

// Types the tester refuses at run time, and a tester without OnStatus: the error
// arrives through OnError and nothing is tested.
TEST_F(ZipCheckTest, RefusedRuns) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_EQ(Shell("zip -q ../t.zip f.bin"), 0);
    const struct {
        const char* what;
        TArcType type;
        int error;
        bool withStatus;
    } rows[] = {
        {"self-extracting jar", atJarExe, 25243, true},
        {"cabinet (runner only)", atCab, 25243, true},
        {"HA (listed only)", atHA, 25243, true},
        {"no OnStatus", atZip, 25270, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TZipCheck check;
        CheckRun run;
        Wire(check, run);
        if (!row.withStatus) check.OnStatus = nullptr;
        check.SetArchiveFile((dir / "t.zip").string());
        check.StoreArcType(row.type);
        check.Activate();
        EXPECT_TRUE(run.statuses.empty());
        EXPECT_EQ(run.errors, std::vector<int>{row.error});
    }
    TZipCheck empty;
    EXPECT_EQ(RunCheck(empty, dir / "missing.zip").errors, std::vector<int>{25243});
}

// The tester's verdicts equal the peers' on a whole and on a damaged archive of every
// type that has a reader.
TEST_F(ZipCheckTest, VerdictsEqualThePeers) {
    const struct {
        const char* type;
        const char* tool;
        std::string make;
        std::string peerTest; // empty: no peer tests this type; damage fails it
    } rows[] = {
        {"zip", "zip", "zip -q -0 ../t.zip f.bin", "unzip -tq"},
        {"arj", "arj", "arj a -m0 ../t.arj f.bin", "arj t"},
        {"arc", "arc", "arc a ../t.arc f.bin", "arc t"},
        {"tar", "tar", "tar -cf ../t.tar f.bin", "7zz t"},
        {"gz", "gzip", "gzip -1 -c f.bin > ../t.gz", "gzip -t"},
        {"Z", "compress", "compress -c f.bin > ../t.Z", "gzip -t"},
        {"zoo", "python3",
         "python3 \"$QM_ZOO_MAKE\" ../t.zoo '{\"name\":\"f.bin\",\"file\":\"f.bin\",\"method\":0}'",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        QM_REQUIRE_TOOL(row.tool);
        const std::string name = std::string("t.") + row.type;
        ASSERT_EQ(Shell(row.make), 0);
        const fs::path whole = dir / name;
        ASSERT_GT(fs::file_size(whole), 0u);
        const fs::path damaged = Damaged(whole, dir / (std::string("bad.") + row.type));
        for (const fs::path& archive : {whole, damaged}) {
            SCOPED_TRACE(archive.filename().string());
            bool peerPasses = archive == whole;
            if (!std::string(row.peerTest).empty()) {
                QM_REQUIRE_TOOL(
                    std::string(row.peerTest).substr(0, std::string(row.peerTest).find(' ')));
                peerPasses =
                    Shell(std::string(row.peerTest) + " \"" + archive.string() + "\"") == 0;
            }
            TZipCheck check;
            const CheckRun run = RunCheck(check, archive);
            EXPECT_EQ(AllPassed(run), peerPasses);
            EXPECT_TRUE(run.senderIsReader);
            EXPECT_EQ(run.ends.size(), run.statuses.size());
        }
    }
}

// A found password is kept in the tester's list.
TEST_F(ZipCheckTest, PasswordsComeBackFromTheReader) {
    QM_REQUIRE_TOOL("zip");
    ASSERT_EQ(Shell("zip -q -P secret ../p.zip f.bin"), 0);
    TZipCheck check;
    check.Passwords = {testing::RejectedPasswords(dir / "p.zip", 1)[0], "secret"};
    check.PasswordAttempts = 0;
    const CheckRun run = RunCheck(check, dir / "p.zip");
    EXPECT_TRUE(AllPassed(run));
    ASSERT_FALSE(check.Passwords.empty());
    EXPECT_NE(std::find(check.Passwords.begin(), check.Passwords.end(), "secret"),
              check.Passwords.end());
}

// A gzip holding a tar is tested through the tar written to TempDir; the tester then
// names that tar.
TEST_F(ZipCheckTest, NestedTarBecomesTheArchive) {
    QM_REQUIRE_TOOL("tar");
    testing::WriteFile(dir / "src/two.txt", "two");
    ASSERT_EQ(Shell("tar -czf ../pack.tgz f.bin two.txt"), 0);
    fs::create_directories(dir / "temp");
    TZipCheck check;
    check.SetTempDir((dir / "temp").string());
    std::vector<std::string> changed;
    check.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& doUnTar) { doUnTar = true; };
    check.OnFileExists = [](TZipCommon&, const std::string&, std::string&, TOverwriteMode& mode) {
        mode = omOverwrite;
    };
    check.OnChangeArchive = [&changed](TZipCommon&, const std::string& name, TArcType type) {
        if (type == atTar) changed.push_back(name);
    };
    const CheckRun run = RunCheck(check, dir / "pack.tgz");
    EXPECT_EQ(run.statuses,
              (std::vector<std::pair<std::string, bool>>{{"f.bin", true}, {"two.txt", true}}));
    const std::string tar = (dir / "temp/pack.tar").string();
    EXPECT_EQ(changed, std::vector<std::string>{tar});
    EXPECT_EQ(check.ArchiveFile(), tar);
    EXPECT_EQ(check.ArcType(), atTar);
}

// Cancelling the tester from OnProgress stops the reader it runs, also the tar reader
// that a gzip handed its tar to.
TEST_F(ZipCheckTest, CancelStopsTheReader) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("tar");
    for (const char* name : {"a", "b", "c", "d"})
        testing::WriteFile(dir / "src" / name, Incompressible());
    ASSERT_EQ(Shell("zip -q ../four.zip a b c d"), 0);
    ASSERT_EQ(Shell("tar -czf ../four.tgz a b c d"), 0);
    fs::create_directories(dir / "temp");
    for (const char* archive : {"four.zip", "four.tgz"}) {
        SCOPED_TRACE(archive);
        TZipCheck check;
        check.SetTempDir((dir / "temp").string());
        check.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& doUnTar) {
            doUnTar = true;
        };
        check.OnFileExists = [](TZipCommon&, const std::string&, std::string&,
                                TOverwriteMode& mode) { mode = omOverwrite; };
        int progress = 0;
        check.OnProgress = [&](TZipCommon& sender, std::uint8_t, std::uint8_t) {
            // The zip reader's first report, or the tar reader's.
            if (sender.ArchiveFile().ends_with(".tgz")) return;
            if (++progress == 1) check.SetCancel(true);
        };
        const CheckRun run = RunCheck(check, dir / archive);
        EXPECT_GE(progress, 1);
        EXPECT_LT(run.statuses.size(), 4u);
        EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), 25443), run.errors.end());
    }
}

// Next-volume questions reach the tester's handler with the tester as sender; the
// elapsed time is reported once.
TEST_F(ZipCheckTest, VolumesAreAskedThroughTheTester) {
    QM_REQUIRE_TOOL("arj");
    std::string big;
    for (int i = 0; i < 12; ++i)
        big += Incompressible();
    testing::WriteFile(dir / "src/big.bin", big);
    ASSERT_EQ(Shell("arj a -m0 -v20K -y ../vol.arj big.bin"), 0);
    ASSERT_TRUE(fs::exists(dir / "vol.a01"));
    TZipCheck check;
    std::vector<std::string> asked;
    bool senderIsTester = true;
    int elapsed = 0;
    check.OnNextVolume = [&](TZipCommon& sender, std::string& name, const std::string&, bool exists,
                             bool& cancel) {
        asked.push_back(fs::path(name).filename().string());
        senderIsTester = senderIsTester && &sender == &check;
        cancel = !exists;
    };
    check.OnElapsedTime = [&elapsed](TZipCommon&, float) { ++elapsed; };
    const CheckRun run = RunCheck(check, dir / "vol.arj");
    EXPECT_TRUE(AllPassed(run));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "vol.a01");
    EXPECT_TRUE(senderIsTester);
    EXPECT_EQ(elapsed, 1);
}

// The test's gauges reach 100 % by the time the run ends, for every type the tester
// reads: the archive's share counts down what the reader counts up, whatever the
// packed and unpacked sizes of its entries.
TEST_F(ZipCheckTest, TheGaugesEndAtAHundred) {
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "line " + std::to_string(i % 37) + " of a text that packs well\n";
    testing::WriteFile(dir / "src/t.txt", text);
    const struct {
        const char* name;
        const char* tool; // empty: made by our BH writer, with the password in make
        std::string make;
    } rows[] = {
        {"t.zip", "zip", "zip -q ../t.zip t.txt f.bin"},
        {"e.zip", "zip", "zip -q -P pw ../e.zip t.txt f.bin"},
        {"t.arj", "arj", "arj a -m1 ../t.arj t.txt f.bin"},
        {"t.arc", "arc", "arc a ../t.arc t.txt f.bin"},
        {"t.lzh", "lha", "lha aq ../t.lzh t.txt f.bin"},
        {"t.tar", "tar", "tar -cf ../t.tar t.txt f.bin"},
        {"t.gz", "gzip", "gzip -c t.txt > ../t.gz"},
        {"t.tgz", "tar", "tar -czf ../t.tgz t.txt f.bin"},
        {"t.Z", "compress", "compress -c t.txt > ../t.Z"},
        {"t.uue", "uuencode", "uuencode t.txt t.txt > ../t.uue"},
        {"t.zoo", "python3",
         "python3 \"$QM_ZOO_MAKE\" ../t.zoo '{\"name\":\"t.txt\",\"file\":\"t.txt\",\"method\":1}' "
         "'{\"name\":\"f.bin\",\"file\":\"f.bin\",\"method\":0}'"},
        {"t.bh", "", ""},
        {"e.bh", "", "pw"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path archive = dir / row.name;
        if (*row.tool) {
            QM_REQUIRE_TOOL(row.tool);
            ASSERT_EQ(Shell(row.make), 0);
        } else {
            TBlakHole writer;
            writer.SetArchiveFile(archive.string());
            writer.Password = row.make;
            writer.FileSpec = {(dir / "src/t.txt").string(), (dir / "src/f.bin").string()};
            ASSERT_EQ(writer.Compress(), 2);
        }
        TZipCheck check;
        check.Passwords = {"pw"};
        // A gzip's tar is tested through a file in TempDir.
        fs::create_directories(dir / "temp");
        check.SetTempDir((dir / "temp").string());
        check.OnNestedTarFile = [](TZipCommon&, const std::string&, bool& doUnTar) {
            doUnTar = true;
        };
        check.OnFileExists = [](TZipCommon&, const std::string&, std::string&,
                                TOverwriteMode& mode) { mode = omOverwrite; };
        int byFile = -1, byArchive = -1;
        check.OnProgress = [&](TZipCommon&, std::uint8_t file, std::uint8_t whole) {
            byFile = file;
            byArchive = whole;
        };
        const CheckRun run = RunCheck(check, archive);
        EXPECT_TRUE(AllPassed(run));
        EXPECT_EQ(byFile, 100);
        EXPECT_EQ(byArchive, 100);
    }
}

} // namespace
} // namespace qm
