/*
 * Checks the helpers for names, numbers, strings, masks, local files and header lists through
 * small tables of inputs and expected results. Most calls are pure functions of their arguments,
 * so a row is enough to fix a rule and its edge cases. The local file tests build real folders,
 * modes and links in a temporary folder and compare what the search and folder routines report.
 * The header list and the stream string readers carry state from call to call, so their steps have
 * to run in the order given.
 */
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/HeaderList.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/WildcardMask.h"
#include "platform/testing/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(Names, PathAndNameRoutines) {
    // The result is computed while the table is built, so a row already holds the finished text
    // beside the expected one.
    struct Row {
        std::string got, expected;
    };
    // A dot in a folder name starts no extension. Volume numbers overwrite the end of the
    // extension, so 1, 12 and 123 turn uue into uu1, u12 and 123, and 1000 does not fit and gives
    // an empty name. With the last argument true, the file name is cut to make eight characters
    // with the number: longar12. Byte 255 counts as a separator. A slash after byte 0x81 stays, as
    // the second half of a double-byte character, unless the text is valid UTF-8, where no such
    // pairs exist.
    const Row rows[] = {
        {JoinPath("/", "a.txt"), "/a.txt"},
        {JoinPath("/x", "a.txt"), "/x/a.txt"},
        {JoinPath("", "a.txt"), ""},
        {AppendDirTail("/x"), "/x/"},
        {AppendDirTail("/x/"), "/x/"},
        {AppendDirTail(""), ""},
        {RemoveDirTail("/x/"), "/x"},
        {RemoveDirTail(""), ""},
        {MakeTildeName("report.txt"), "report.~tx"},
        {MakeTildeName("a.gz"), "a.~gz"},
        {MakeTildeName("readme"), "readme.~"},
        {MakeTildeName("/my.dir/readme"), "/my.dir/readme.~"},
        {ReplaceExtension("/my.dir/file.txt", ".bak"), "/my.dir/file.bak"},
        {ReplaceExtension("a.tar.gz", ".bak"), "a.bak"},
        {ReplaceExtension("noext", ".bak"), "noext.bak"},
        {MakeVolumeName("archive.uue", 1, nvChangeExt, false), "archive.uu1"},
        {MakeVolumeName("archive.uue", 12, nvChangeExt, false), "archive.u12"},
        {MakeVolumeName("archive.uue", 123, nvChangeExt, false), "archive.123"},
        {MakeVolumeName("archive", 7, nvChangeExt, false), "archive7"},
        {MakeVolumeName("archive.uue", 1, nvChangeFilename, false), "archiv1.uue"},
        {MakeVolumeName("archive.uue", 1, nvChangeFilename, true), "archive1.uue"},
        {MakeVolumeName("longarchivename.uue", 12, nvChangeFilename, true), "longar12.uue"},
        {MakeVolumeName("a.uue", 1000, nvChangeExt, false), ""},
        {NormalizePathSeparators(" a/b\\c\xFF"
                                 "d\t"),
         "a\\b\\c\\d"},
        {NormalizePathSeparators("\x81/x"), "\x81/x"},
        {NormalizePathSeparators("\xC4\x80/x"), "\xC4\x80\\x"},
        // A UTF-8 folder with 255 after each part: no byte reads as a double-byte lead.
        {NormalizePathSeparators("\xE5\x89\x8D\xFFx"), "\xE5\x89\x8D\\x"},
        {TranslateFileName("dir/\x81"
                           "ber.txt",
                           true),
         "dir\\\xC3\xBC"
         "ber.txt"},
        // Not decoded, and no UTF-8: the byte is shown escaped.
        {TranslateFileName("dir/\x81", false), "dir\\\xEF\xBF\xBD"
                                                "81"},
        {MakeStoredName("dir\\\xC3\xBC"
                        "ber.txt",
                        true),
         "dir/\x81"
         "ber.txt"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.expected);

    // The search stops at the first zero byte, so the dot behind it is ignored. Without a dot
    // before it, the result is the position of that zero, 3 in the second case, which is where an
    // extension would be added.
    EXPECT_EQ(DotPosition(std::string("ab.c\0.d", 7)), 2u);
    EXPECT_EQ(DotPosition(std::string("abc\0.d", 6)), 3u);
    // Two backslashes alone are no network path; at least one character must follow. An empty text
    // passes IsAllDigits because no character fails it, so callers that need a number must test
    // for empty themselves.
    EXPECT_TRUE(IsUncPath("\\\\s"));
    EXPECT_FALSE(IsUncPath("\\\\"));
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));

    std::string s = "a;b;c", head;
    // The first part moves to head and the delimiter is dropped from both. Without a delimiter the
    // whole text becomes head and the rest is left empty, which lets a loop run until nothing
    // remains.
    SplitAtDelimiter(s, ';', head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(s, "b;c");
    s = "tail";
    SplitAtDelimiter(s, ';', head);
    EXPECT_EQ(head, "tail");
    EXPECT_EQ(s, "");
}

TEST(Numbers, RatiosPercentagesAndMethodNames) {
    // Results are rounded, so 2 of 3 gives 67, and held between 0 and 100, so 9 of 3 is not 300. A
    // total of zero or less gives 0 instead of a division by zero.
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(2, 3), 67);
    EXPECT_EQ(Percent(5, 0), 0);
    EXPECT_EQ(Percent(9, 3), 100);
    EXPECT_EQ(PercentOfDouble(-5, 10), 0);
    EXPECT_EQ(PercentOfDouble(1, -1), 0);
    // This is the share saved, not the share left: 25 of 100 bytes gives 75. Packed data larger
    // than the original gives 0, not a negative number. The total of 6000000000 does not fit in 32
    // bits, and the saving rounds up to 100.
    EXPECT_EQ(CompressionRatio(25, 100), 75);
    EXPECT_EQ(CompressionRatio(100, 100), 0);
    EXPECT_EQ(CompressionRatio(150, 100), 0);
    EXPECT_EQ(CompressionRatio(5, 0), 0);
    EXPECT_EQ(CompressionRatio(1, 6000000000LL), 100);
    EXPECT_EQ(CompressionRatio32(1, 3), 67);
    EXPECT_EQ(RatioPercent(0, 0), 0);
    EXPECT_EQ(DeflateMethodName(1), "DeflateN");
    EXPECT_EQ(DeflateMethodName(4), "DeflateF");
    EXPECT_EQ(Deflate64MethodName(6), "Def-64S");
    EXPECT_EQ(Deflate64MethodName(3), "Def-64N");

    // Read-only 0x01, directory 0x10 and archive 0x20 add up to 0x31; the zero attribute adds no
    // bit. The mask below removes 0x40 and 0x100 from 0x1FF, which leaves 0xBF.
    EXPECT_EQ(AttrSetToMask(AttrSet(fsZeroAttr, fsReadOnly, fsDirectory, fsArchive)), 0x31);
    EXPECT_EQ(MaskFileAttr(0x1FF), 0xBF);
    EXPECT_EQ(SwapWords(0x12345678u), 0x56781234u);
    // The words are read with the low byte first, so a file starting with 1F 8B gives 0x8B1F. The
    // same bytes in the other order must be refused.
    for (const std::uint16_t w : {0x1E1F, 0x8B1F, 0x9D1F, 0x9E1F, 0xA01F})
        EXPECT_TRUE(IsGzipSignature(w));
    EXPECT_FALSE(IsGzipSignature(0x1F8B));
}

TEST(Strings, ZeroTerminatedReadsAdvanceTheOffset) {
    TMemoryStream32 stream;
    // The data is 17 bytes: first and its zero fill 0 to 5, second and four zeros fill 6 to 15
    // less one, and xy ends the stream with no zero.
    const std::string bytes = std::string("first\0second", 12) + std::string(3, '\0') + "xy";
    stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::int64_t offset = 0;
    std::string s;
    ReadZStringAt(stream, offset, s);
    EXPECT_EQ(s, "first");
    EXPECT_EQ(offset, 6);
    // A fixed field of nine bytes is read from offset 6. The text is cut at its first zero, but
    // the offset moves by the full nine to 15, so the next read starts at the following field and
    // not at the padding.
    EXPECT_EQ(ReadStringAt(stream, offset, 9, s), 9);
    EXPECT_EQ(s, "second");
    EXPECT_EQ(offset, 15);
    ReadZStringAt(stream, offset, s); // the data ends before any zero
    EXPECT_EQ(s, "xy");
}

TEST(Masks, WholeNameCaseInsensitiveWithStarsAndAnyCharacter) {
    struct Row {
        const char* name;
        const char* mask;
        bool matches;
    };
    // A question mark needs exactly one character, so ac fails a?c. A mask ending in a dot asks
    // for a name without one, which is why Makefile matches, while *.* needs a real dot. For abab
    // and *ab the first ab is not the end of the name, so the star has to be tried again further
    // on.
    const Row rows[] = {
        {"readme.TXT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "*?c", true},
        {"Makefile", "*.", true},
        {"a.c", "*.", false},
        {"x.tar.gz", "*.t*.gz", true},
        {"aaab", "*a*b", true},
        {"abab", "*ab", true},
        {"", "*", true},
        {"anything", "*.*", false},
        {"a.b", "*.*", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesMask(r.name, r.mask), r.matches) << r.name << " " << r.mask;
}

TEST(LocalFilesTest, SearchFoldersAndAttributes) {
    testing::TempDir dir;
    testing::WriteFile(dir / "a.txt", "aaaa");
    testing::WriteFile(dir / "b.TXT", "b");
    testing::WriteFile(dir / ".hidden.txt", "h");
    testing::WriteFile(dir / "c.doc", "c");
    fs::create_directory(dir / "sub.txt");
    ::chmod((dir / "b.TXT").c_str(), 0444);

    // Gives each match as name and attribute number, sorted because a folder lists its names in no
    // fixed order. The search is closed after the loop also when the first call found nothing.
    const auto find = [&](int attr) {
        std::vector<std::string> names;
        TSearchRec32 rec;
        for (int r = FindFirst32((dir / "*.txt").string(), attr, rec); r == 0; r = FindNext32(rec))
            names.push_back(rec.Name + ":" + std::to_string(rec.Attr));
        FindClose32(rec);
        std::sort(names.begin(), names.end());
        return names;
    };
    // With no attributes asked for, hidden names and folders are left out, but read-only files are
    // still listed. The numbers are sums: 33 is archive 32 plus read-only 1, 34 is archive plus
    // hidden 2, and 16 is a folder.
    EXPECT_EQ(find(0), (std::vector<std::string>{"a.txt:32", "b.TXT:33"}));
    EXPECT_EQ(find(faHidden | faDirectory),
              (std::vector<std::string>{".hidden.txt:34", "a.txt:32", "b.TXT:33", "sub.txt:16"}));
    TSearchRec32 rec;
    EXPECT_EQ(FindFirst32((dir / "*.none").string(), 0, rec), ENOENT);
    EXPECT_NE(FindFirst32((dir / "missing/*").string(), 0, rec), 0);

    EXPECT_TRUE(IsFileWriteable((dir / "a.txt").string()));
    EXPECT_FALSE(IsFileWriteable((dir / "b.TXT").string()));
    EXPECT_FALSE(IsFileWriteable((dir / ".hidden.txt").string()));
    EXPECT_FALSE(IsFileWriteable((dir / "sub.txt").string()));

    EXPECT_FALSE(DirIsEmpty(dir.path().string()));
    EXPECT_TRUE(DirIsEmpty((dir / "sub.txt").string()));
    const std::string deep = (dir / "x/y/z").string();
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirExists(deep));
    EXPECT_FALSE(ForceDirectories((dir / "a.txt/inside").string()));

    // The call creates the file as well as naming it, so the name is already taken when it
    // returns.
    const std::string temp = CreateTempFileName(dir.path().string());
    EXPECT_EQ(fs::path(temp).parent_path(), dir.path());
    EXPECT_EQ(fs::path(temp).filename().string().rfind("arc", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(temp));
}

// A folder counts as empty while it holds nothing but folders and links to folders;
// any other name, hidden or a link to a file or to nothing, makes it hold files.
TEST(LocalFilesTest, AFolderHoldingOnlyFoldersIsEmpty) {
    testing::TempDir dir;
    // Only the folder's own entries count, so a file inside a subfolder still leaves it empty. The
    // target ../x.txt puts the file outside the folder under test, which then holds nothing but
    // the link.
    const struct {
        const char* name;
        std::vector<const char*> folders, files;
        std::vector<std::pair<const char*, const char*>> links; // name, target
        bool empty;
    } cases[] = {
        {"nothing", {}, {}, {}, true},
        {"folders", {"a", "b/c"}, {}, {}, true},
        {"file", {"a"}, {"f.txt"}, {}, false},
        {"hidden", {}, {".h"}, {}, false},
        {"deep file", {"a"}, {"a/f.txt"}, {}, true},
        {"link to folder", {"a"}, {}, {{"l", "a"}}, true},
        {"link to file", {}, {"../x.txt"}, {{"l", "../x.txt"}}, false},
        {"link to nothing", {}, {}, {{"l", "missing"}}, false},
    };
    for (const auto& c : cases) {
        const fs::path root = dir / c.name;
        fs::create_directories(root);
        // Folders come first because files may be placed inside them. Link targets are relative to
        // the link's own folder.
        for (const char* f : c.folders)
            fs::create_directories(root / f);
        for (const char* f : c.files)
            testing::WriteFile(root / f, "x");
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, root / name);
        EXPECT_EQ(DirIsEmpty(root.string()), c.empty) << c.name;
    }
    // A folder that does not exist also counts as empty, so this result says nothing about whether
    // it is there.
    EXPECT_TRUE(DirIsEmpty((dir / "missing").string()));
}

TEST(HeaderListTest, RecordsAndExtraBlocks) {
    TUnBaseHeaderObj list;
    list.Init();
    const std::uint8_t a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::uint8_t b[10] = {9};
    const char extra[] = "extra";
    ASSERT_TRUE(list.AddItem(a));
    ASSERT_TRUE(list.AddItem(b, extra, 5));
    // A null extra pointer adds the record but no extra block, even with a length of 5. Three
    // records thus have one block, and block 0 belongs to record 1: the two lists are numbered
    // separately.
    ASSERT_TRUE(list.AddItem(a, nullptr, 5));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ExtraCount(), 1);
    EXPECT_EQ(list.GetItem(0)[9], 10);
    EXPECT_EQ(list.GetItem(1)[0], 9);
    EXPECT_EQ(std::string(list.GetExtra(0).begin(), list.GetExtra(0).end()), "extra");
    list.Done();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace qm
