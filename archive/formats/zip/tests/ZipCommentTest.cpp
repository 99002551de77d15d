// Editing zip comments: only the directory and the end record change.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Each test gets its own temp directory holding a fresh three-entry archive. The tests load the
// comments into a TZip, set new ones, call CommitComments and then judge the result from the
// file's bytes and records.
class ZipCommentTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src");
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            WriteFile(dir_ / "src" / name, testing::MixedBytes(2000, name[0]));
        TZip zip;
        // A fatal failure here makes gtest skip the test body, so no test runs against an archive
        // that lacks its three entries.
        ASSERT_EQ(RunWriter(zip, Archive(), dir_ / "src", {"*.txt"}).result, 3);
    }
    fs::path Archive() const { return dir_ / "c.zip"; }
    // Loads the comments of the archive into zip; the entry count.
    int Load(TZip& zip) {
        // The handler captures the fixture and keeps just the code. The TZip objects are locals of
        // the test bodies, so they are gone before errors_ is.
        zip.OnError = [this](TZipCommon&, const std::string&, const std::string&,
                             const std::string&, int code) { errors_.push_back(code); };
        zip.SetArchiveFile(Archive().string());
        return zip.LoadComments();
    }

    testing::TempDir dir_;
    std::vector<int> errors_;
};

TEST_F(ZipCommentTest, LoadingGivesTheEntriesWithoutComments) {
    TZip zip;
    ASSERT_EQ(Load(zip), 3);
    // The comment starts as "x" so that the empty result below proves it was overwritten.
    std::string name, comment = "x";
    zip.GetFileComment(0, name, comment);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(comment, "");
    // Valid indexes are 0 to 2; these lie just below, just past and far past that range. Reading
    // one clears the name, and setting one must leave nothing for the commit to trip over.
    for (const int bad : {-1, 3, 1000}) {
        zip.GetFileComment(bad, name, comment);
        EXPECT_EQ(name, "");
        zip.SetFileComment(bad, "ignored");
    }
    zip.CommitComments();
    EXPECT_EQ(errors_, std::vector<int>{});
}

TEST_F(ZipCommentTest, UnchangedCommentsWriteNothing) {
    const auto stamp = fs::last_write_time(Archive());
    const std::string before = ReadFile(Archive());
    TZip zip;
    ASSERT_EQ(Load(zip), 3);
    zip.SetFileComment(1, "");
    zip.SetArchiveComment("");
    zip.CommitComments();
    // The time stamp can reveal a rewrite that produced identical bytes, which the content
    // comparison below cannot.
    EXPECT_EQ(fs::last_write_time(Archive()), stamp);
    EXPECT_TRUE(ReadFile(Archive()) == before);
}

TEST_F(ZipCommentTest, AnEntryCommentGrowsOnlyTheDirectory) {
    const auto before = ReadRecords(Archive());
    const std::string bytes = ReadFile(Archive());
    TZip zip;
    ASSERT_EQ(Load(zip), 3);
    zip.SetFileComment(1, std::string(40, 'c'));
    zip.CommitComments();
    const auto after = ReadRecords(Archive());
    ASSERT_TRUE(after.ok);
    // Everything before the directory, meaning local headers and packed data, must match byte for
    // byte. Comparing inside EXPECT_TRUE keeps binary data out of a failure message.
    EXPECT_TRUE(ReadFile(Archive()).substr(0, +before.end.CentralDirOffset) ==
                bytes.substr(0, +before.end.CentralDirOffset));
    // Unary plus passes a copied value, where EXPECT_EQ would otherwise bind a reference to the
    // header field itself.
    EXPECT_EQ(+after.entries[1].central.CommentLength, 40);
    EXPECT_EQ(+after.end.CentralDirSize, +before.end.CentralDirSize + 40);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
}

TEST_F(ZipCommentTest, ClearingTheArchiveCommentShrinksTheArchive) {
    {
        // The inner scope ends this object before the size is taken, so the second TZip has to get
        // the comment from the file.
        TZip zip;
        ASSERT_EQ(Load(zip), 3);
        zip.SetArchiveComment("twelve bytes");
        zip.CommitComments();
    }
    const auto size = fs::file_size(Archive());
    TZip zip;
    ASSERT_EQ(Load(zip), 3);
    std::string comment;
    zip.GetArchiveComment(comment);
    EXPECT_EQ(comment, "twelve bytes");
    zip.SetArchiveComment("");
    zip.CommitComments();
    // "twelve bytes" is 12 characters long, so the file must really be cut and not just have its
    // length field zeroed.
    EXPECT_EQ(fs::file_size(Archive()), size - 12);
    EXPECT_EQ(ReadRecords(Archive()).end.CommentLength, 0);
}

// An archive without entries keeps its end record and comment: after a delete of
// everything, and when the comment is edited then.
TEST_F(ZipCommentTest, AnArchiveWithoutEntriesKeepsItsComment) {
    {
        TZip zip;
        ASSERT_EQ(Load(zip), 3);
        zip.SetArchiveComment("still here");
        zip.CommitComments();
    }
    TZip remover;
    EXPECT_EQ(RunWriter(remover, Archive(), dir_ / "src", {"*"}, swDelete).result, 3);
    // Without entries the end record starts at offset 0, and its fixed part is 22 bytes, so the
    // comment begins at 22.
    EXPECT_EQ(ReadFile(Archive()).substr(22), "still here");
    TZip zip;
    EXPECT_EQ(Load(zip), 0);
    zip.SetArchiveComment("changed");
    zip.CommitComments();
    // The whole file is 4 signature bytes, 16 zero bytes for disk numbers, counts, size and
    // offset, the length 7 in two bytes, then the text: 29 bytes. The explicit lengths keep the
    // embedded NULs.
    EXPECT_EQ(ReadFile(Archive()), std::string("PK\x05\x06", 4) + std::string(16, '\0') +
                                       std::string("\x07\0", 2) + "changed");
}

// The program part in front of a self-extractor stays; a directory that is not
// where its end record says is not rewritten.
TEST_F(ZipCommentTest, ProgramPartStaysAndMisplacedDirectoriesAreRefused) {
    const std::string stub = testing::NoiseBytes(700, 3);
    const std::string zip = ReadFile(Archive());
    // Offsets counted from the file's start, as a tool that adjusts them writes them.
    std::string adjusted = stub + zip;
    const auto r = ReadRecords(Archive());
    // Stores four bytes, lowest first: 700 (0x2BC) becomes BC 02 00 00.
    auto patch32 = [&adjusted](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            adjusted[at + i] = static_cast<char>(value >> (8 * i));
    };
    size_t at = stub.size() + r.end.CentralDirOffset;
    for (const auto& e : r.entries) {
        // The local header offset sits 42 bytes into a central header.
        patch32(at + 42, e.central.LocalHeaderOffset + 700);
        // The step counts the 46 fixed bytes and the name, so it needs entries without extra field
        // or comment.
        at += 46 + e.name.size();
    }
    // The directory offset is at byte 16 of the 22-byte end record, thus 6 bytes before the end of
    // an archive without comment.
    patch32(stub.size() + zip.size() - 6, r.end.CentralDirOffset + 700);
    WriteFile(Archive(), adjusted);
    {
        TZip editor;
        ASSERT_EQ(Load(editor), 3);
        editor.SetFileComment(0, "first");
        editor.CommitComments();
    }
    EXPECT_EQ(ReadFile(Archive()).substr(0, 700), stub);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
    // Unadjusted offsets: the directory lies 700 bytes after where the record says.
    WriteFile(Archive(), stub + zip);
    TZip editor;
    ASSERT_EQ(Load(editor), 3);
    editor.SetFileComment(0, "first");
    editor.CommitComments();
    // errors_ also covers the first edit, so a single code shows that only the misplaced directory
    // was refused.
    EXPECT_EQ(errors_, std::vector<int>{msgUpdateFailed});
    EXPECT_TRUE(ReadFile(Archive()) == stub + zip);
}

} // namespace
} // namespace qm
