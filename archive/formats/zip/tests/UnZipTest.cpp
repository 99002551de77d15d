/*
 * Tests the zip reader from archive to disk. Archives come from the zip, bsdtar and python tools,
 * from a data file, or from an entry list that ZipFixture turns into bytes; TUnZip or TUnJar then
 * tests or extracts them. Each check compares some mix of the returned count, the files left
 * behind and the events raised. The handlers set in SetUp gather those events in errors and
 * verdicts, which pile up over a test's runs until the test clears them. Reader settings likewise
 * carry over from one run to the next within a test.
 */
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineError.h"
#include "platform/Trash.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ranges>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ZipFixture;

// Every regular file below root, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // Folders get an entry too, with "<dir>" in place of bytes, so two trees also differ when one
    // of them lacks an empty folder. The iterator throws when root does not exist, so a run has to
    // have made the folder first.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] =
            e.is_regular_file() ? testing::ReadFile(e.path()) : "<dir>";
    return files;
}

// The last part of a path or of an entry name in the engine's form (a folder entry's
// without its trailing separator).
std::string Leaf(std::string name) {
    // Stripping the separators first lets "sub/" give "sub" instead of an empty string. For a name
    // without any separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole name
    // comes back.
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    return name.substr(name.find_last_of("/\\") + 1);
}

// Gives each test a fresh folder, a reader whose error and end events are recorded, and a small
// source tree under src. Events are keyed by the last part of the name, so two entries of one
// archive that share a leaf would overwrite each other's verdict.
class UnZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Errors are kept as "code leaf" in the order they arrive, so a test can compare codes,
        // names, order and repeats with one vector.
        reader.OnError = [this](TZipCommon&, const std::string& file, const std::string&,
                                const std::string&, int code) {
            errors.push_back(std::to_string(code) + " " + Leaf(file));
        };
        reader.OnEnd = [this](TZipCommon&, const std::string& file, bool pass) {
            verdicts[Leaf(file)] = pass;
        };
        // The tree holds two files, which is why runs over an archive of the whole of src expect a
        // count of 2 unless a test adds more. The 50004 bytes of nums.txt are nearly all one
        // letter, so they deflate well.
        fs::create_directories(dir / "src/sub");
        testing::WriteFile(dir / "src/plain.txt", "plain text\n");
        testing::WriteFile(dir / "src/sub/nums.txt", std::string(50000, 'n') + "tail");
    }
    // A peer-made archive of src with extra zip options.
    fs::path PeerZip(const std::string& name, std::vector<std::string> options,
                     std::vector<std::string> files = {"."}) {
        const fs::path archive = dir / name;
        // With sh -c the first argument after the script is $0 and the rest are "$@". So the
        // source folder becomes $0, and options, archive path and file names go to zip in that
        // order. Running inside src keeps the stored names relative to it; the archive path has to
        // stay valid after the cd.
        std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec zip -q -r \"$@\"",
                                         (dir / "src").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(archive.string());
        argv.insert(argv.end(), files.begin(), files.end());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in a function returning void.
        EXPECT_EQ(testing::RunCommand(argv).exitCode, 0);
        return archive;
    }
    // Returns the reader's own count for the run. Only archive, target and file spec are set here,
    // so overwrite, password and folder settings are whatever the test left in the reader.
    int Extract(const fs::path& archive, const fs::path& target) {
        reader.SetArchiveFile(archive.string());
        reader.SetExtractDir(target.string());
        reader.FileSpec = {"*"};
        return reader.Extract();
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the reader
    // that works in it.
    testing::TempDir dir;
    TUnZip reader;
    std::vector<std::string> errors;
    // Reading a missing key with [] adds it as false, so EXPECT_TRUE(verdicts[name]) also fails
    // when no end event came for that name.
    std::map<std::string, bool> verdicts;
};

// The modification time of every regular file below root, and the permissions of
// every file and folder.
std::map<std::string, fs::file_time_type> Dates(const fs::path& root) {
    std::map<std::string, fs::file_time_type> dates;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) dates[fs::relative(e.path(), root).string()] = e.last_write_time();
    return dates;
}

// symlink_status reports a link's own permissions and not those of the file it points to.
std::map<std::string, fs::perms> Modes(const fs::path& root) {
    std::map<std::string, fs::perms> modes;
    for (const auto& e : fs::recursive_directory_iterator(root))
        modes[fs::relative(e.path(), root).string()] = e.symlink_status().permissions();
    return modes;
}

// Runs each kind of archive through this reader, unzip and 7zz, and compares the three results.
// Contents and folders are held against both peers, permissions against unzip alone, and dates
// against both with a tolerance.
TEST_F(UnZipTest, ExtractionEqualsPeersByteForByte) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    QM_REQUIRE_TOOL("7zz");
    // Random bytes keep the deflated copy from being trivially small.
    std::string noise(70000, '\0');
    // The cast keeps the low eight bits of the shifted product, so each byte is bits 13 to 20 of i
    // * 2654435761. For i = 1 the shift gives 324027, whose low byte is 187. The bytes are the
    // same on every run, so a failure can be repeated.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    testing::WriteFile(dir / "src/noise.bin", noise);
    testing::WriteFile(dir / "src/empty", "");
    testing::WriteFile(dir / "src/private/key", "k");
    fs::create_directories(dir / "src/hollow");
    // Modes unlike the usual defaults, 0600 for the file and 0700 for its folder, make a reader
    // that ignored stored permissions show up in the comparison of Modes.
    fs::permissions(dir / "src/private/key", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "src/private", fs::perms::owner_all);
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool selfExtractor = false;
        bool streamed = false; // sizes and CRC in data descriptors (flag bit 3)
    } cases[] = {
        {"deflate.zip", {}},
        {"store.zip", {"-0"}},
        {"descriptors.zip", {}, false, true},
        {"crypt.zip", {"-P", "pw"}},
        {"crypt-store.zip", {"-0", "-P", "pw"}},
        {"crypt-descriptors.zip", {"-P", "pw"}, false, true},
        {"sfx.zip", {}, true},
    };
    // Peers create empty stored folders; this reader does so only when asked.
    reader.CreateStoredDirs = true;
    reader.Passwords = {"pw"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = dir / c.name;
        // The script takes the folder as $0 and the archive as $1, which it saves and shifts away
        // so that only the zip options remain in "$@". The path is saved before the cd, and cat
        // does the writing, so zip sees a pipe it cannot seek back in.
        if (c.streamed) {
            // Written to a pipe, the peer puts sizes and CRC after the data.
            std::vector<std::string> argv = {
                "sh", "-c", "a=\"$1\"; shift; cd \"$0\" && zip -q -r \"$@\" - . | cat >\"$a\"",
                (dir / "src").string(), archive.string()};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            ASSERT_EQ(testing::RunCommand(argv).exitCode, 0);
        } else {
            archive = PeerZip(c.name, c.options);
        }
        if (c.selfExtractor) {
            // A program stub in front, the offsets adjusted by the peer.
            const fs::path sfx = dir / (std::string(c.name) + ".exe");
            // The stub is 3002 bytes long, so every offset in the archive is that much too small
            // until zip -A rewrites them.
            testing::WriteFile(sfx, "MZ" + std::string(3000, 'S') + testing::ReadFile(archive));
            ASSERT_EQ(testing::RunCommand({"zip", "-q", "-A", sfx.string()}).exitCode, 0);
            archive = sfx;
        }
        const fs::path ours = dir / (std::string(c.name) + ".ours");
        const fs::path unzipped = dir / (std::string(c.name) + ".unzip");
        const fs::path sevenZip = dir / (std::string(c.name) + ".7z");
        verdicts.clear();
        // The five are plain.txt, sub/nums.txt, noise.bin, empty and private/key. The folders,
        // hollow among them, are created but not counted.
        EXPECT_EQ(Extract(archive, ours), 5);
        ASSERT_EQ(testing::RunCommand(
                      {"unzip", "-q", "-o", "-P", "pw", archive.string(), "-d", unzipped.string()})
                      .exitCode,
                  0);
        ASSERT_EQ(testing::RunCommand(
                      {"7zz", "x", "-y", "-bd", "-ppw", "-o" + sevenZip.string(), archive.string()})
                      .exitCode,
                  0);
        EXPECT_EQ(Tree(ours), Tree(unzipped));
        EXPECT_EQ(Tree(ours), Tree(sevenZip));
        EXPECT_EQ(Modes(ours), Modes(unzipped));
        // The peers take the exact time of the time-stamp extra field; the DOS time of
        // the header this reader gives is rounded to two seconds.
        for (const fs::path& peer : {unzipped, sevenZip}) {
            const auto peerDates = Dates(peer);
            for (const auto& [file, date] : Dates(ours)) {
                // The difference can have either sign, hence the absolute value below. A file the
                // peer did not extract makes at() throw instead of comparing with a default date.
                const auto delta = date - peerDates.at(file);
                EXPECT_LE(std::chrono::abs(delta), std::chrono::seconds(2)) << file << " " << peer;
            }
        }
        for (const auto& [file, pass] : verdicts)
            EXPECT_TRUE(pass) << file;
    }
    // Unlike verdicts, errors is not cleared between the cases, so this one check covers them all.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(UnZipTest, StreamedEncryptedEntryIsCheckedByItsTimeByte) {
    QM_REQUIRE_TOOL("zip");
    // Data read from a pipe gets sizes after the data and the time check byte.
    const fs::path archive = dir / "streamed.zip";
    // The second argument is fed to zip as its standard input. Zip stores such data under the name
    // "-", which is the key looked up in verdicts below.
    ASSERT_EQ(testing::RunCommand({"zip", "-q", "-P", "pw", archive.string(), "-"}, "piped data\n")
                  .exitCode,
              0);
    reader.Passwords = {"pw"};
    reader.SetArchiveFile(archive.string());
    reader.FileSpec = {"*"};
    EXPECT_EQ(reader.Test(), 1);
    EXPECT_TRUE(verdicts["-"]);
    EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST_F(UnZipTest, ArctoolTestReportsEveryEntry) {
    QM_REQUIRE_TOOL("zip");
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    // Stored without compression, the text stands in the archive as it is, so the test can find
    // and change it below.
    const fs::path archive = PeerZip("a.zip", {"-0"}, {"plain.txt"});
    EXPECT_EQ(testing::RunCommand({arctool, "test", archive.string()}).output, "plain.txt\tOK\n");
    // One byte of the stored data changed.
    std::string bytes = testing::ReadFile(archive);
    // The search text has a space where the entry name has a dot, so it finds the data and not the
    // name in the header. Changing one letter keeps every size and offset right and leaves only
    // the CRC to notice.
    bytes[bytes.find("plain text")] = 'P';
    testing::WriteFile(archive, bytes);
    const testing::CommandResult damaged = testing::RunCommand({arctool, "test", archive.string()});
    EXPECT_EQ(damaged.output, "plain.txt\tFAILED\n");
    EXPECT_EQ(damaged.exitCode, 1);
}

TEST_F(UnZipTest, TestWritesNothing) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = PeerZip("a.zip", {});
    reader.SetArchiveFile(archive.string());
    // The extract folder is set although Test should not use it, so that a stray write would have
    // a known place to show up.
    reader.SetExtractDir((dir / "never").string());
    reader.FileSpec = {"*"};
    EXPECT_EQ(reader.Test(), 2);
    EXPECT_FALSE(fs::exists(dir / "never"));
    EXPECT_TRUE(verdicts["nums.txt"]);
}

TEST_F(UnZipTest, PasswordGivenUpSkipsLaterEncryptedEntriesOnly) {
    // A fixed archive: with a fresh random encryption header, one wrong password in 256
    // passes the check byte. Two entries encrypted with "right", then one plain.
    const fs::path archive =
        fs::path(std::getenv("QM_SOURCE_DIR")) / "archive/formats/zip/tests/data/mixed-password.zip";
    int asked = 0;
    reader.PasswordAttempts = 3;
    reader.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& password,
                               bool& tryAgain) {
        ++asked;
        password = "wrong";
        tryAgain = true;
    };
    const fs::path out = dir / "out";
    EXPECT_EQ(Extract(archive, out), 1);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(fs::exists(out / "plain.txt"));
    EXPECT_FALSE(fs::exists(out / "b.txt"));
    EXPECT_FALSE(fs::exists(out / "sub/nums.txt"));
    // Each of the three wrong answers gives a 26517 for the first entry, then 26522 marks giving
    // it up. The second encrypted entry gets its 26522 at once, without a further question, which
    // is why asked stays at 3. Only plain.txt is counted.
    const std::vector<std::string> expected = {"26517 nums.txt", "26517 nums.txt", "26517 nums.txt",
                                               "26522 nums.txt", "26522 b.txt"};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(verdicts, (std::map<std::string, bool>{
                            {"nums.txt", false}, {"b.txt", false}, {"plain.txt", true}}));

    // The right answer at the second try opens every entry.
    errors.clear();
    asked = 0;
    // The first call answers "wrong" and the second "right". The handler leaves the try-again flag
    // as it was passed, and the reader still asks a second time. As asked ends at 2 with three
    // files counted, the accepted password serves the second encrypted entry too.
    reader.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& password, bool&) {
        password = ++asked == 2 ? "right" : "wrong";
    };
    fs::remove_all(out);
    EXPECT_EQ(Extract(archive, out), 3);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(testing::ReadFile(out / "b.txt"), "second secret\n");
}

TEST_F(UnZipTest, OverwriteModes) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = PeerZip("a.zip", {}, {"plain.txt"});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    testing::WriteFile(out / "plain.txt", "old");
    testing::WriteFile(out / "taken.txt", "taken");

    // This mode stays set for the rest of the test; what changes the later results is the
    // confirmation switched on below.
    reader.OverwriteMode = omSkip;
    EXPECT_EQ(Extract(archive, out), 0);
    EXPECT_EQ(testing::ReadFile(out / "plain.txt"), "old");

    // A new name that exists too is asked about again.
    reader.ConfirmOverwrites = true;
    std::vector<std::string> answers = {"taken.txt", "fresh.txt"};
    std::vector<std::string> asked;
    // Answers go by question number. The first question is about plain.txt and gets "taken.txt",
    // which exists as well, so a second follows and gets "fresh.txt". That name is free, so the
    // file is written there and both earlier files keep their contents.
    reader.OnFileExists = [&](TZipCommon&, const std::string& name, std::string& newName,
                              TOverwriteMode&) {
        asked.push_back(fs::path(name).filename().string());
        newName = answers[asked.size() - 1];
    };
    EXPECT_EQ(Extract(archive, out), 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"plain.txt", "taken.txt"}));
    EXPECT_EQ(testing::ReadFile(out / "fresh.txt"), "plain text\n");
    EXPECT_EQ(testing::ReadFile(out / "taken.txt"), "taken");

    // Without a handler the entry is skipped and the missing event reported.
    reader.OnFileExists = nullptr;
    errors.clear();
    EXPECT_EQ(Extract(archive, out), 0);
    EXPECT_EQ(errors, std::vector<std::string>{"25270 plain.txt"});
}

TEST_F(UnZipTest, NothingIsWrittenOutsideTheTarget) {
    const fs::path out = dir / "out";
    const fs::path outside = dir / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    // Both links lead from inside the target to the outside folder, so a reader that followed them
    // would write there although the entry name itself looks harmless. The file behind filelink
    // does not exist yet, so writing through it would create it and make the folder non-empty.
    fs::create_directory_symlink(outside, out / "link");
    fs::create_symlink(outside / "file", out / "filelink");
    const char* names[] = {"../x", "/abs", "C:\\x", "a/../../x", "link/x", "filelink"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ZipFixture zip;
        zip.entries = {testing::Entry(name, "payload")};
        testing::WriteFile(dir / "t.zip", zip.Build());
        // The count is ignored on purpose: an entry may be refused or land somewhere below out,
        // and the test judges only that nothing appears elsewhere. Both "../x" and "a/../../x"
        // would end up as dir / "x".
        Extract(dir / "t.zip", out);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST_F(UnZipTest, EraseFile) {
    struct RecordingTrash : platform::Trash {
        bool MoveToTrash(const std::string& fileName) override {
            moved.push_back(fileName);
            return fs::remove(fileName);
        }
        std::vector<std::string> moved;
    } trash;
    const std::string gone = (dir / "gone.txt").string();
    // The first round has no trash installed, and there both kinds of deletion must still remove
    // the file. The second round records what is handed to the trash.
    for (platform::Trash* installed :
         {static_cast<platform::Trash*>(nullptr), static_cast<platform::Trash*>(&trash)}) {
        platform::InstalledTrash() = installed;
        for (TDeleteOptions options : {doAllowUndo, doFinal}) {
            testing::WriteFile(gone, "x");
            EXPECT_TRUE(EraseFile(gone, options));
            EXPECT_FALSE(fs::exists(gone));
            // The file is gone by now, so a second deletion has to report failure. It must not
            // reach the trash either, since the recorded list is expected to hold the name just
            // once.
            EXPECT_FALSE(EraseFile(gone, options));
        }
    }
    // The recording trash is a local object, so the global pointer has to be cleared before it
    // goes out of scope.
    platform::InstalledTrash() = nullptr;
    // Only the deletion that may be undone goes to the trash.
    EXPECT_EQ(trash.moved, std::vector<std::string>{gone});
}

// Makes a fixture entry whose CRC matches its data. UpdateCrc32 works on a running value that
// still needs the final inversion, hence the ~ when it is stored. A test that wants a damaged
// entry starts from this one and changes a single field.
testing::FixtureEntry StoredEntry(std::string name, std::string data) {
    testing::FixtureEntry e = testing::Entry(std::move(name), std::move(data));
    std::uint32_t crc = CrcStart(ckCrc32);
    UpdateCrc32(e.data.data(), e.data.size(), crc);
    e.crc = ~crc;
    return e;
}

TEST_F(UnZipTest, JarFoldersAreCreatedOnlyWhenAsked) {
    ZipFixture zip;
    zip.entries = {StoredEntry("META-INF/", ""), StoredEntry("META-INF/MANIFEST.MF", "M"),
                   StoredEntry("empty/", "")};
    // With the attributes at zero nothing but the trailing slash in the name marks an entry as a
    // folder.
    for (auto& e : zip.entries)
        e.externalAttr = 0;
    testing::WriteFile(dir / "t.jar", zip.Build());
    // The order matters: out is not emptied between the rounds, so the run that must not create
    // "empty" has to come first. META-INF appears in both rounds because the manifest needs it,
    // and only the manifest is counted.
    for (bool create : {false, true}) {
        SCOPED_TRACE(create);
        TUnJar jar;
        jar.CreateStoredDirs = create;
        jar.SetArchiveFile((dir / "t.jar").string());
        jar.SetExtractDir((dir / "out").string());
        jar.FileSpec = {"*"};
        EXPECT_EQ(jar.Extract(), 1);
        EXPECT_EQ(testing::ReadFile(dir / "out/META-INF/MANIFEST.MF"), "M");
        EXPECT_EQ(fs::is_directory(dir / "out/empty"), create);
    }
}

// A folder entry "./" (peers write one for the folder they were given) is the extract
// folder itself: the run goes on, and the folder keeps its own mode.
TEST_F(UnZipTest, AFolderEntryOfTheExtractFolderItself) {
    QM_REQUIRE_TOOL("bsdtar");
    QM_REQUIRE_TOOL("python3");
    // With src at 0700 the mode bsdtar records for "./" differs from the 0755 given to out below,
    // so applying the stored mode to the extract folder would be noticed.
    fs::permissions(dir / "src", fs::perms::owner_all);
    const struct {
        const char* label;
        std::string command; // run in src, the archive's path as $0
        int files;
    } cases[] = {
        {"bsdtar", "bsdtar --format zip -cf \"$0\" .", 2},
        {"python", "python3 -c 'import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                   "    z.writestr(\"./\", \"\")\n"
                   "    z.write(\"plain.txt\")' \"$0\"",
         1},
    };
    for (const auto& c : cases) {
        for (const bool storedDirs : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (storedDirs ? ", stored folders" : ""));
            const fs::path archive = dir / "dot.zip";
            fs::remove(archive);
            // Here the archive is $0 and the folder $1, the reverse of PeerZip, because the
            // commands in the table name the archive as $0.
            ASSERT_EQ(testing::RunCommand({"sh", "-c", "cd \"$1\" && " + c.command,
                                           archive.string(), (dir / "src").string()})
                          .exitCode,
                      0);
            fs::remove_all(dir / "out");
            fs::create_directories(dir / "out");
            const fs::perms mode = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
            fs::permissions(dir / "out", mode);
            errors.clear();
            verdicts.clear();
            reader.CreateStoredDirs = storedDirs;
            EXPECT_EQ(Extract(archive, dir / "out"), c.files);
            EXPECT_EQ(errors, std::vector<std::string>{});
            // The folder entry's verdict names the extract folder.
            EXPECT_TRUE(verdicts.at("out"));
            // The two iterators come from separate temporary views, but both refer to the same
            // map, so they form a valid range after the views are gone.
            EXPECT_EQ(std::count(std::views::values(verdicts).begin(),
                                 std::views::values(verdicts).end(), false),
                      0);
            EXPECT_EQ(testing::ReadFile(dir / "out/plain.txt"), "plain text\n");
            EXPECT_EQ(fs::status(dir / "out").permissions(), mode);
        }
    }
}

TEST_F(UnZipTest, FixtureArchives) {
    testing::FixtureEntry complemented = StoredEntry("complement.txt", "abc");
    // A stored CRC that is the bitwise inverse of the right one is expected to pass as well.
    complemented.crc = ~complemented.crc;
    testing::FixtureEntry unsupported = StoredEntry("method12.bin", "xyz");
    unsupported.method = 12;
    // A CRC that an undecoded entry's stand-in value could match.
    testing::FixtureEntry offByOne = unsupported;
    // Gives the local header a CRC differing from the unchanged one in its lowest bit, so the two
    // records of this entry disagree by one.
    offByOne.localCrc = unsupported.crc ^ 1;
    // Read as deflate, the first byte 0xff has its low three bits set: the last-block flag and
    // block type 3, which the format reserves. Decoding therefore fails at the very first block.
    testing::FixtureEntry badDeflate = StoredEntry("bad.bin", "\xff\xff\xff\xff garbage");
    badDeflate.method = 8;
    // Flag bit 0 marks the entry as encrypted, and zip encryption puts a 12-byte header before the
    // data. These 11 bytes cannot hold even that.
    testing::FixtureEntry shortCipher = StoredEntry("short.bin", "0123456789a");
    shortCipher.flags = 1;
    const struct {
        const char* name;
        bool encipher;
        bool withDirectory;
        std::vector<testing::FixtureEntry> entries;
        std::map<std::string, bool> verdicts;
        // Damaged deflate data shows only as a failed verdict, whereas an unsupported method or a
        // too short encrypted entry also reports an error code.
        std::vector<std::string> errors;
    } cases[] = {
        {"enciphered headers",
         true,
         true,
         {StoredEntry("dir/a.txt", "alpha"), StoredEntry("b.txt", "beta")},
         {{"a.txt", true}, {"b.txt", true}},
         {}},
        {"no directory",
         false,
         false,
         {StoredEntry("dir/a.txt", "alpha"), StoredEntry("b.txt", "beta")},
         {{"a.txt", true}, {"b.txt", true}},
         {}},
        {"complemented CRC", false, true, {complemented}, {{"complement.txt", true}}, {}},
        {"unsupported method",
         false,
         true,
         {unsupported, StoredEntry("ok.txt", "fine")},
         {{"method12.bin", false}, {"ok.txt", true}},
         {"25326 method12.bin"}},
        {"unsupported method, local CRC one off",
         false,
         true,
         {offByOne},
         {{"method12.bin", false}},
         {"25326 method12.bin"}},
        {"damaged deflate", false, true, {badDeflate}, {{"bad.bin", false}}, {}},
        {"encrypted entry shorter than its header",
         false,
         true,
         {shortCipher},
         {{"short.bin", false}},
         {"25110 short.bin"}},
    };
    // Lets the run go on whenever the reader asks about a corrupt header, so that an archive
    // raising the question is still read to its end.
    reader.OnCorruptZipHeader = [](TZipCommon&, THeaderTypeState, bool& cancel) { cancel = false; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZipFixture zip;
        zip.encipherHeaders = c.encipher;
        zip.withDirectory = c.withDirectory;
        zip.entries = c.entries;
        testing::WriteFile(dir / "f.zip", zip.Build());
        errors.clear();
        verdicts.clear();
        reader.SetArchiveFile((dir / "f.zip").string());
        reader.FileSpec = {"*"};
        // The count is not looked at. Verdicts and errors are compared whole, so an extra event
        // fails the case just as a missing one does.
        reader.Test();
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(errors, c.errors);
    }
}

TEST_F(UnZipTest, CancelMidEntryClosesThePartAndEndsTheRun) {
    QM_REQUIRE_TOOL("zip");
    const std::string big = testing::MixedBytes(300000);
    testing::WriteFile(dir / "src/big.bin", big);
    int activated = 0, deactivated = 0, timed = 0;
    reader.OnActivate = [&](TZipCommon&) { ++activated; };
    reader.OnDeactivate = [&](TZipCommon&) { ++deactivated; };
    reader.OnElapsedTime = [&](TZipCommon&, float) { ++timed; };
    // The two levels take the cancel through both ways of reading data, the plain copy of a stored
    // entry and the inflating of a deflated one.
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        const fs::path archive = PeerZip("big.zip", {level}, {"big.bin", "plain.txt"});
        const fs::path out = dir / "out";
        fs::remove_all(out);
        activated = deactivated = timed = 0;
        errors.clear();
        verdicts.clear();
        // Cancels at the first progress report. big.bin is named first when the archive is made,
        // so the cancel falls within it while plain.txt is still to come.
        reader.OnProgress = [](TZipCommon& sender, std::uint8_t, std::uint8_t) {
            sender.SetCancel(true);
        };
        // The entry under way is counted, closed where it stopped and fails its check,
        // leaving no file; nothing after it is touched.
        EXPECT_EQ(Extract(archive, out), 1);
        EXPECT_TRUE(Tree(out).empty());
        EXPECT_EQ(verdicts, (std::map<std::string, bool>{{"big.bin", false}}));
        // A cancelled run reports one error, against the archive and not the entry. The activate,
        // deactivate and elapsed-time events must still come exactly once each, so a caller that
        // pairs them stays balanced.
        EXPECT_EQ(errors, std::vector<std::string>{"25443 big.zip"});
        EXPECT_EQ(std::vector<int>({activated, deactivated, timed}), std::vector<int>({1, 1, 1}));

        // The next run starts with the flag cleared.
        reader.OnProgress = nullptr;
        EXPECT_EQ(Extract(archive, out), 2);
        EXPECT_EQ(testing::ReadFile(out / "big.bin"), big);
        // Given an existing archive, zip updates it, so the old file is removed to let the next
        // level start from nothing.
        fs::remove(archive);
    }
}

TEST_F(UnZipTest, ProtectedOrForeignTargetsArePassedOver) {
    QM_REQUIRE_TOOL("zip");
    const fs::path archive = PeerZip("a.zip", {}, {"plain.txt"});
    const fs::path out = dir / "out";
    const fs::path target = out / "plain.txt";
    const struct {
        const char* name;
        bool confirm;
        std::function<void()> setup;
        // An entry passed over before its output is opened is not counted, while one whose output
        // fails to open still is. That is why the 25136 cases expect 0 and the 25235 cases expect
        // 1.
        int count;
        std::vector<std::string> errors;
    } cases[] = {
        {"read-only file",
         true,
         [&] {
             testing::WriteFile(target, "old");
             fs::permissions(target, fs::perms::owner_read);
         },
         1,
         {}},
        {"read-only folder in its place",
         true,
         [&] {
             fs::create_directory(target);
             fs::permissions(target, fs::perms::owner_read | fs::perms::owner_exec);
         },
         0,
         {"25136 plain.txt"}},
        {"read-only pipe in its place",
         true,
         [&] { ::mkfifo(target.c_str(), 0444); },
         0,
         {"25136 plain.txt"}},
        // Without the question nothing is checked before opening; a pipe is refused
        // rather than waited on. The failure is reported once.
        {"pipe in its place",
         false,
         [&] { ::mkfifo(target.c_str(), 0644); },
         1,
         {"25235 plain.txt"}},
        {"folder in its place",
         false,
         [&] { fs::create_directory(target); },
         1,
         {"25235 plain.txt"}},
    };
    // The empty body leaves name and mode as passed, which lets the overwrite go ahead. A handler
    // has to be there, because without one the reader skips the entry and reports 25270.
    reader.OnFileExists = [](TZipCommon&, const std::string&, std::string&, TOverwriteMode&) {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        c.setup();
        errors.clear();
        reader.ConfirmOverwrites = c.confirm;
        EXPECT_EQ(Extract(archive, out), c.count);
        EXPECT_EQ(errors, c.errors);
        // Only a regular file is read back; opening the pipe for reading would wait for a writer.
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(testing::ReadFile(target), "plain text\n");
        }
        // Gives the owner back the bits a case took away before the next round clears the folder.
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    }
}

// Many outputs over a folder of earlier files: what holds each name is told by one
// listing of the folder once it has had a few of them, and answered as a look at the
// name would: files and links are replaced (another name of a file keeps its data, a
// link's target is untouched), a folder and a pipe refuse their entry.
TEST_F(UnZipTest, OutputsOverAFolderOfEarlierFiles) {
    ZipFixture zip;
    // Six plain files come first, so the folder has already had several outputs when the folder,
    // pipe and link names are reached. The plain f6 at the end shows that ordinary replacing still
    // works after the two refusals.
    const std::vector<std::string> names = {"f0", "f1", "f2", "f3", "f4", "f5",
                                            "dir", "fifo", "link", "f6"};
    for (const std::string& name : names)
        zip.entries.push_back(StoredEntry(name, "new " + name));
    testing::WriteFile(dir / "t.zip", zip.Build());
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (int i = 0; i <= 6; ++i)
        testing::WriteFile(out / ("f" + std::to_string(i)), "old");
    // A second name for the same data tells replacing from rewriting: if f5 were truncated and
    // written in place, this name would read "new f5" too.
    fs::create_hard_link(out / "f5", dir / "other name of f5");
    fs::create_directory(out / "dir");
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0644), 0);
    testing::WriteFile(dir / "target", "target");
    fs::create_symlink(dir / "target", out / "link");
    reader.ConfirmOverwrites = false;

    // All ten entries are counted, including the two whose output could not be opened.
    EXPECT_EQ(Extract(dir / "t.zip", out), static_cast<int>(names.size()));
    EXPECT_EQ(errors, (std::vector<std::string>{"25235 dir", "25235 fifo"}));
    for (const std::string name : {"f0", "f5", "f6", "link"}) {
        // symlink_status does not follow links, so a link left in place would fail here even if
        // its target were a regular file.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
        EXPECT_EQ(testing::ReadFile(out / name), "new " + name);
    }
    EXPECT_EQ(testing::ReadFile(dir / "other name of f5"), "old");
    EXPECT_EQ(testing::ReadFile(dir / "target"), "target");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out / "dir")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out / "fifo")));
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++left;
    EXPECT_EQ(left, names.size()) << "nothing but the named outputs is left";
}

TEST_F(UnZipTest, StoredPermissionsOfFilesAndFolders) {
    auto withMode = [](testing::FixtureEntry e, std::uint32_t mode, std::uint32_t dos) {
        // The upper 16 bits hold the Unix mode and the lower ones the DOS attributes; the shift
        // binds tighter than the |. Mode 0100644 is 0x81A4, so it gives 0x81A40000 with the DOS
        // bits added.
        e.externalAttr = mode << 16 | dos;
        return e;
    };
    ZipFixture zip;
    // The read-only folder comes before the file inside it, so its mode can be applied only once
    // that file is written; set at once, 0555 would keep an ordinary user from creating
    // locked/f.txt.
    zip.entries = {withMode(StoredEntry("locked/", ""), 040555, faDirectory),
                   withMode(StoredEntry("locked/f.txt", "f"), 0100644, faArchive),
                   withMode(StoredEntry("priv/", ""), 040700, faDirectory),
                   withMode(StoredEntry("tool", "x"), 0104755, faArchive),
                   withMode(StoredEntry("link", "tool"), 0120777, faArchive),
                   withMode(StoredEntry("dos/", ""), 0, faDirectory | faReadOnly)};
    testing::WriteFile(dir / "t.zip", zip.Build());
    const fs::path out = dir / "out";
    const auto modeOf = [&](const char* name) {
        return fs::status(out / name).permissions() & fs::perms::all;
    };
    reader.CreateStoredDirs = true;
    // Counts f.txt, tool and link; the three folder entries are created but not counted. The link
    // entry comes out as a regular file whose text is its target.
    EXPECT_EQ(Extract(dir / "t.zip", out), 3);
    EXPECT_EQ(testing::ReadFile(out / "locked/f.txt"), "f");
    EXPECT_EQ(modeOf("locked"), static_cast<fs::perms>(0555));
    EXPECT_EQ(modeOf("priv"), fs::perms::owner_all);
    // Set-id bits are not given back, nor the open bits of a link to the file that
    // holds its target.
    EXPECT_EQ(modeOf("tool"), static_cast<fs::perms>(0755));
    EXPECT_EQ(modeOf("link") & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    // A DOS read-only bit does not lock a folder.
    EXPECT_NE(modeOf("dos") & fs::perms::owner_write, fs::perms::none);
    // Deleting f.txt needs write permission on its folder, so the owner bits are given back before
    // the tree is removed.
    fs::permissions(out / "locked", fs::perms::owner_all, fs::perm_options::add);

    fs::remove_all(out);
    reader.RestoreFileAttr = false;
    EXPECT_EQ(Extract(dir / "t.zip", out), 3);
    EXPECT_NE(modeOf("locked") & fs::perms::owner_write, fs::perms::none);

    // A folder that cannot be made fails its check.
    fs::remove_all(out);
    fs::create_directories(out);
    testing::WriteFile(out / "priv", "a file in the way");
    verdicts.clear();
    reader.RestoreFileAttr = true;
    Extract(dir / "t.zip", out);
    EXPECT_FALSE(verdicts["priv"]);
    // Errors has not been cleared since the test began, so this also shows that the two earlier
    // extractions reported none.
    EXPECT_EQ(errors, (std::vector<std::string>{"25235 priv"}));
    errors.clear();

    // Without stored folders a folder entry is the extract folder itself.
    fs::remove_all(out);
    reader.UseStoredDirs = false;
    EXPECT_EQ(Extract(dir / "t.zip", out), 3);
    // All three files land directly in out and no "<dir>" entry is present, so no folder was made
    // even though CreateStoredDirs is still on.
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{
                             {"f.txt", "f"}, {"tool", "x"}, {"link", "tool"}}));
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
} // namespace qm
