/*
 * Builds small archives in memory, lists them with TZipLister and compares what its callbacks
 * reported with what was put in. The fixture's handlers append to listed, seen and errors and
 * overwrite totals; List writes the archive and activates the lister but clears nothing, so a test
 * that lists twice must empty the vectors itself. Some tests swap a handler to cancel, to answer a
 * question or to start a nested listing. The last test leaves the fixture aside and compares
 * arctool's output line by line with that of python3's zipfile and zipinfo.
 */
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/core/EngineNames.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qm {
namespace {

using testing::Entry;
using testing::FixtureEntry;
using testing::ZipFixture;

// Entry fields copied out during OnRead, so that they can be checked after the walk has moved on.
// filenum is the entry's place in the directory, counted from 0 with folders included.
struct Listed {
    std::string name;
    std::int64_t offset;
    int filenum;
    std::int64_t packed;
    bool encrypted;
    std::string comment;
    std::string method;
};

class Lister : public ::testing::Test {
protected:
    // Also called by hand in FailuresBeforeTheWalk to put back a removed OnRead. It resets
    // handlers and FileSpec, not the recorded vectors.
    void SetUp() override {
        RegisterArchiveFormats();
        lister.FileSpec = {"*"};
        lister.OnRead = [this](TZipCommon& c, std::int64_t offset, int filenum) {
            listed.push_back({c.Entry.FileName, offset, filenum, c.Entry.PackedSize, c.Entry.Encrypted,
                              c.Entry.Comment, c.Entry.MethodName});
        };
        lister.OnReadFile = [this](TZipCommon&, const std::string& name) { seen.push_back(name); };
        // Assigned rather than appended, so the latest listing's totals stand: unpacked bytes,
        // packed bytes, files.
        lister.OnTotals = [this](TZipCommon&, double unpacked, double packed, int, int files) {
            totals = {unpacked, packed, static_cast<double>(files)};
        };
        lister.OnError = [this](TZipCommon&, const std::string& file, const std::string& ext,
                                const std::string&, int code) {
            // The separators stay when a part is empty, so code 25192 with no file and no extra
            // text reads "25192" and two spaces.
            errors.push_back(std::to_string(code) + " " + file + " " + ext);
        };
    }
    bool List(const ZipFixture& zip, const std::string& name = "a.zip") {
        testing::WriteFile(dir / name, zip.Build());
        lister.SetArchiveFile((dir / name).string());
        return lister.Activate();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Listed& l : listed)
            names.push_back(l.name);
        return names;
    }

    testing::TempDir dir;
    TZipLister lister;
    std::vector<Listed> listed;
    std::vector<std::string> seen, errors;
    std::vector<double> totals;
};

// The folder sits second on purpose: the files' numbers are then 0, 2 and 3, which shows whether a
// skipped folder still takes a number. The sizes are 4, 2 and 1, 7 bytes in all.
ZipFixture ThreeFilesAndAFolder() {
    ZipFixture zip;
    FixtureEntry folder = Entry("docs/", "");
    // 0x10 is the DOS directory attribute.
    folder.externalAttr = 0x10;
    zip.entries = {Entry("a.txt", "aaaa"), folder, Entry("docs/b.doc", "bb"),
                   Entry("docs/c.txt", "c")};
    return zip;
}

TEST_F(Lister, CountsFilesNotFoldersAndTotalsThem) {
    ASSERT_TRUE(List(ThreeFilesAndAFolder()));
    // A file's stored '/' is reported as a backslash.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "docs\\b.doc", "docs\\c.txt"}));
    EXPECT_EQ(listed[2].filenum, 3);
    EXPECT_EQ(listed[0].offset, 0);
    EXPECT_EQ(listed[0].method, "Stored");
    EXPECT_EQ(totals, (std::vector<double>{7, 7, 3}));
    EXPECT_TRUE(errors.empty());

    // Needed because the second Activate appends to the same vector.
    listed.clear();
    lister.ShowEmptyDirs = true;
    ASSERT_TRUE(lister.Activate());
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[1].name, "docs/"); // a folder keeps its stored form
    EXPECT_EQ(listed[1].filenum, 1);
    EXPECT_EQ(listed[1].method, "");
    // A folder that is shown is still not counted as a file.
    EXPECT_EQ(totals[2], 3);
}

// A folder's name is decoded by the same rule as a file's: a DOS name's code-page byte
// is the same letter in both.
TEST_F(Lister, FolderNamesAreDecodedLikeFileNames) {
    ZipFixture zip;
    FixtureEntry folder = Entry("caf\x82/", "");
    folder.externalAttr = 0x10;
    zip.entries = {folder, Entry("caf\x82/x.txt", "x")};
    lister.ShowEmptyDirs = true;
    ASSERT_TRUE(List(zip));
    ASSERT_EQ(listed.size(), 2u);
    // Byte 0x82 is é in DOS code page 437, which is C3 A9 in UTF-8. The folder keeps its '/',
    // while the file's separator below turns into a backslash.
    EXPECT_EQ(listed[0].name, "caf\xC3\xA9/");
    EXPECT_EQ(listed[1].name, "caf\xC3\xA9\\x.txt");
}

TEST_F(Lister, FileSpecSelectsButEveryHeaderIsSeen) {
    lister.FileSpec = {"*.txt"};
    ASSERT_TRUE(List(ThreeFilesAndAFolder()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "docs\\c.txt"}));
    // OnReadFile comes for all four entries, the folder and the unselected file among them, but
    // totals count just the two files that match.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(totals[2], 2);
}

TEST_F(Lister, EncryptedSizesCommentsExtrasAndLongNames) {
    ZipFixture zip;
    FixtureEntry secret = Entry("secret.bin", std::string(1012, 'x'));
    // Flag bit 0 marks the entry as encrypted. Its 1012 stored bytes then include the 12-byte
    // encryption header, so the entry reports 1000 while the totals keep the full 1012.
    secret.flags = 1;
    FixtureEntry commented = Entry("c.txt", "c");
    commented.extra = std::string(10, 'e');
    commented.comment = "hello";
    // The order matters: the entry after "hello" shows that a comment is not carried over, and
    // last.txt shows that the walk steps correctly past an extra field, a comment and a 300-byte
    // name.
    zip.entries = {secret, commented, Entry(std::string(300, 'n'), "n"), Entry("last.txt", "z")};
    ASSERT_TRUE(List(zip));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].packed, 1000);
    EXPECT_TRUE(listed[0].encrypted);
    EXPECT_EQ(listed[1].comment, "hello");
    EXPECT_EQ(listed[2].comment, "");
    EXPECT_EQ(listed[2].name, std::string(300, 'n'));
    EXPECT_EQ(listed[3].name, "last.txt");
    EXPECT_EQ(totals[1], 1012 + 1 + 1 + 1);
}

TEST_F(Lister, EncipheredHeadersReadAsPlainOnes) {
    ZipFixture zip = ThreeFilesAndAFolder();
    zip.encipherHeaders = true;
    ASSERT_TRUE(List(zip));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "docs\\b.doc", "docs\\c.txt"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Lister, CancelInTheFirstReportStopsTheWalk) {
    lister.OnRead = [this](TZipCommon& c, std::int64_t, int filenum) {
        listed.push_back({c.Entry.FileName, 0, filenum, 0, false, {}, {}});
        // A cancel is not a failure: Activate still returns true and the totals are still
        // reported, holding the one file seen so far.
        c.SetCancel(true);
    };
    ASSERT_TRUE(List(ThreeFilesAndAFolder()));
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(totals[2], 1);
}

TEST_F(Lister, ArchivesWithoutACompleteDirectory) {
    std::vector<int> asked;
    bool answer = true;
    // cancel arrives as true, so a handler that leaves it alone gives up the listing. Setting it
    // to false asks for the walk over the local headers.
    lister.OnCorruptZipHeader = [&](TZipCommon&, THeaderTypeState flag, bool& cancel) {
        asked.push_back(flag);
        EXPECT_TRUE(cancel);
        cancel = answer;
    };
    // Only the end record: an empty directory, nothing asked.
    ASSERT_TRUE(List(ZipFixture{}));
    EXPECT_EQ(asked, std::vector<int>{});
    EXPECT_EQ(totals, (std::vector<double>{0, 0, 0}));

    ZipFixture noDirectory = ThreeFilesAndAFolder();
    noDirectory.withDirectory = false;
    // With the answer still true, the listing succeeds but is empty.
    ASSERT_TRUE(List(noDirectory));
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(totals[2], 0);

    answer = false; // the local headers are walked; a name ending in '/' is a folder there too
    ASSERT_TRUE(List(noDirectory));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "docs\\b.doc", "docs\\c.txt"}));
    EXPECT_EQ(totals[2], 3);

    listed.clear();
    // Without a handler the error is reported, yet the local headers are walked as if the answer
    // had been false.
    lister.OnCorruptZipHeader = nullptr;
    ASSERT_TRUE(List(noDirectory));
    EXPECT_EQ(listed.size(), 3u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "25270 " + (dir / "a.zip").string() + " OnCorruptZipHeader");
}

TEST_F(Lister, DirectoryWhoseLocalHeadersAreMissing) {
    std::string bytes = ThreeFilesAndAFolder().Build();
    // This turns the third signature byte, 3, into 'X'. The directory itself is intact, so the
    // three files are still listed and Activate succeeds.
    bytes[2] = 'X'; // the first local header no longer classifies
    testing::WriteFile(dir / "a.zip", bytes);
    lister.SetArchiveFile((dir / "a.zip").string());
    ASSERT_TRUE(lister.Activate());
    EXPECT_EQ(listed.size(), 3u);
    ASSERT_EQ(errors.size(), 4u); // one per directory entry, folders too
    EXPECT_EQ(errors[0], "25110 a.txt ");
}

TEST_F(Lister, FailuresBeforeTheWalk) {
    lister.SetArchiveFile((dir / "missing.zip").string());
    EXPECT_FALSE(lister.Activate());
    EXPECT_EQ(errors, std::vector<std::string>{"25192  "});

    errors.clear();
    lister.OnRead = nullptr;
    EXPECT_FALSE(List(ThreeFilesAndAFolder()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "25270 " + (dir / "a.zip").string() + " OnRead");

    // A second listing started from inside a report is refused.
    SetUp();
    // The inner lister gets its own OnRead and an archive that exists, so neither a missing
    // handler nor a missing file can explain the refusal.
    TZipLister inner;
    inner.OnRead = [](TZipCommon&, std::int64_t, int) {};
    // Starts as true, so the check at the end fails too if the report never ran.
    bool innerResult = true;
    lister.OnRead = [&](TZipCommon&, std::int64_t, int) {
        inner.SetArchiveFile(lister.ArchiveFile());
        innerResult = inner.Activate();
    };
    ASSERT_TRUE(List(ThreeFilesAndAFolder()));
    EXPECT_FALSE(innerResult);
}

// The corpus made by the peers, listed by arctool and by python3's zipfile.
TEST(ListerPeers, ArctoolAgreesWithZipfile) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("python3");
    QM_REQUIRE_TOOL("zipinfo");
    testing::TempDir dir;
    const std::string d = dir.path().string() + "/";
    // ASSERT_EQ leaves only this lambda, not the test, so a failed command is recorded and the
    // following lines still run.
    const auto sh = [&](const std::string& line) {
        ASSERT_EQ(testing::RunCommand({"sh", "-c", "cd '" + d + "' && " + line}).exitCode, 0)
            << line;
    };
    // The tree holds a file that compresses well, a one-byte file, an empty one and noise that
    // does not compress.
    sh("mkdir -p tree/sub && seq 1 20000 > tree/big.txt && printf 'x' > tree/sub/one && "
       ": > tree/empty && head -c 5000 /dev/urandom > tree/sub/noise");
    sh("zip -q -r -0 store.zip tree");
    sh("zip -q -r -9 deflate.zip tree");
    sh("zip -q -r -P pw crypt.zip tree");
    // Reading from /dev/null supplies empty comments, so zip does not wait for typed ones.
    sh("zip -q -r -z comment.zip tree < /dev/null && zip -q -c comment.zip tree/big.txt "
       "</dev/null");
    // An executable in front shifts the whole archive; zip -A then adjusts the stored offsets to
    // match.
    sh("cat /bin/true deflate.zip > sfx.zip && zip -q -A sfx.zip");
    sh("python3 -c 'import zipfile, io\n"
       "with zipfile.ZipFile(\"py.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
       "  info = zipfile.ZipInfo(\"extra.txt\", (2024, 2, 29, 23, 59, 58))\n"
       "  info.extra = b\"\\x99\\x99\\x04\\x00abcd\"\n"
       "  z.writestr(info, \"extra data \" * 100)\n"
       "  with z.open(\"streamed.txt\", \"w\") as f: f.write(b\"streamed \" * 1000)\n"
       "  z.mkdir(\"folder\")\n"
       "  z.writestr(\"z\u00fcrich/caf\u00e9.txt\", \"utf-8 name\")\n'");
    const std::string arctool = std::getenv("QM_ARCTOOL");
    const std::string oracle =
        std::string(std::getenv("QM_SOURCE_DIR")) + "/archive/formats/zip/tests/zip_oracle.py";
    for (const char* name :
         {"store.zip", "deflate.zip", "crypt.zip", "comment.zip", "sfx.zip", "py.zip"}) {
        const auto ours = testing::RunCommand({arctool, "list", d + name});
        const auto theirs = testing::RunCommand({"python3", oracle, d + name});
        ASSERT_EQ(ours.exitCode, 0) << name;
        ASSERT_EQ(theirs.exitCode, 0) << name;
        std::vector<std::string> oursLines, theirLines;
        for (const auto& [text, lines] :
             {std::pair{&ours.output, &oursLines}, std::pair{&theirs.output, &theirLines}}) {
            std::istringstream in(*text);
            for (std::string line; std::getline(in, line);)
                lines->push_back(line);
        }
        // The loop below indexes both lists with i, so unequal lengths must end the test here.
        ASSERT_EQ(oursLines.size(), theirLines.size()) << name << "\n" << ours.output;
        for (size_t i = 0; i < oursLines.size(); ++i) {
            // Our method column names the deflate effort ("DeflateN"), and an attribute
            // column follows; the rest must be equal.
            std::string mine = oursLines[i];
            if (mine.rfind("total\t", 0) != 0) {
                mine = mine.substr(0, mine.rfind('\t'));
                const size_t deflate = mine.find("\tDeflate");
                // The tab and "Deflate" make 8 characters, so this erases the one character after
                // them and "DeflateN" becomes "Deflate", the form zipfile's side prints.
                if (deflate != std::string::npos) mine.erase(deflate + 8, 1);
            }
            EXPECT_EQ(mine, theirLines[i]) << name;
        }
        // zipinfo names the same files, in the same order.
        std::istringstream names(testing::RunCommand({"zipinfo", "-1", d + name}).output);
        size_t row = 0;
        for (std::string line; std::getline(names, line);) {
            // zipinfo also names folders, which the list output leaves out.
            if (line.empty() || line.back() == '/') continue;
            // The last line of our output is the total, so the file rows number one less than the
            // lines.
            ASSERT_LT(row, oursLines.size() - 1) << name;
            EXPECT_EQ(oursLines[row].substr(0, oursLines[row].find('\t')), line) << name;
            ++row;
        }
        // Catches rows of ours that zipinfo did not name, which the loop alone would miss.
        EXPECT_EQ(row, oursLines.size() - 1) << name;
    }
}

} // namespace
} // namespace qm
