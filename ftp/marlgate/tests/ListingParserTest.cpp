// The listing parser: the word splitter, both listing layouts as servers write them,
// and the Size order.
#include "ftp/marlgate/ListingParser.h"

#include <gtest/gtest.h>

namespace qm::marlgate {
namespace {

using Words = std::vector<std::string>;

// One call of ExtractWords and the words it must give; `keepEmpty` says whether empty words
// between delimiters count.
struct SplitCase {
    std::string text;
    std::string delimiters;
    char quote;
    bool keepEmpty;
    Words words;
};

// Quotes are stripped only when they enclose the whole word: "my docs" loses them, but "a b"c
// keeps them because text follows the closing one. An unclosed quote takes in the rest of the
// line. With empty words kept, a delimiter at the end adds one, though an empty text still gives
// none.
TEST(ExtractWordsTest, FiveStates) {
    const std::vector<SplitCase> cases = {
        {"a  b   c", " ", '"', false, {"a", "b", "c"}},
        {"a  b", " ", '"', true, {"a", "", "b"}},
        {"\"my docs\" x", " ", '"', false, {"my docs", "x"}},
        {"\"\" x", " ", '"', false, {"x"}},
        {"\"\" x", " ", '"', true, {"", "x"}},
        {"ab\"c d\"e f", " ", '"', false, {"ab\"c d\"e", "f"}}, // quotes inside a word stay
        {"\"a b\"c d", " ", '"', false, {"\"a b\"c", "d"}},
        {"\"unclosed rest", " ", '"', false, {"unclosed rest"}},
        {"x \"last\"", " ", '"', false, {"x", "last"}},
        {"a,b;c", ",;", '\0', false, {"a", "b", "c"}},
        {"a b", " ", ' ', false, {}},  // the quote is a delimiter
        {"a b", "", '"', false, {}},   // no delimiters
        {"", " ", '"', true, {}},
        {"a ", " ", '"', true, {"a", ""}},
    };
    for (const SplitCase& c : cases) {
        // The old entry must be gone afterwards: the result replaces the vector's content and is
        // not appended.
        Words words{"stale"};
        const int n = ExtractWords(c.text, c.delimiters, c.quote, c.keepEmpty, words);
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(n, static_cast<int>(c.words.size())) << c.text;
    }
}

TEST(ExtractWordsTest, MonthsAndDays) {
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        // Months 1 to 9 get a leading zero: i = 8 gives "09", i = 9 gives "10".
        const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
        EXPECT_EQ(MonthNumber(months[i]), number) << months[i];
        // The column is read and written by the parser, so it is reset for each listing; a layout
        // decided earlier would otherwise carry over.
        int column = kLayoutUndecided;
        const auto rows = ParseListingRows(
            {std::string("-rw-r--r-- 1 u g 9 ") + months[i] + " 05 2004 a"}, column);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].modified, "2004/" + number + "/05") << months[i];
    }
    // Case and surrounding blanks do not matter, but the word must be the three-letter form:
    // "Sept" gives nothing.
    EXPECT_EQ(MonthNumber(" DEC "), "12");
    EXPECT_EQ(MonthNumber("Sept"), "");
    EXPECT_EQ(PadDay("5"), "05");
    EXPECT_EQ(PadDay("15"), "15");
    // An empty day stays empty and is not padded to zeros.
    EXPECT_EQ(PadDay(""), "");
}

// Lines as vsftpd, pyftpdlib, `ls -l` (LC_ALL=C) and DOS-style servers write them.
const std::vector<std::string> kUnixListing = {
    "total 12",
    "drwxr-xr-x    2 1000     1000         4096 Jan 05  2004 pub",
    "drwxr-xr-x   2 user     group        4096 Mar 07 14:22 www.example.com",
    "drwxrwxrwx   3 owner    group        4096 Dec 16 20:11 my docs here",
    "lrwxrwxrwx   1 root     root            7 Feb 01  2020 bin -> usr/bin",
    "lrwxrwxrwx   1 root     root            9 Feb 01  2020 abs -> /srv/data",
    "drwxr-xr-x   2 user     group        4096 Jan 05  2004 .",
    "drwxr-xr-x   2 user     group        4096 Jan 05  2004 ..",
    "-rw-r--r--    1 u        g             120 Jan  5  2004 readme.txt",
    "-rw-r--r--    1 u        g             120 Jan  5 14:22 my file.txt",
    "-rw-r--r--    1 u        g      18446744073709551616 Xyz  5 14:22 huge",
    "lrwxrwxrwx   1 root     root            7 Feb 01  2020 lib.so -> lib.so.1",
    "drwxr-xr-x   2 user     user        4096 Jan 05  2004 user", // group text = name
};

TEST(ParseListingTest, UnixFoldersKeepBlanksDotsAndLinks) {
    int column = kLayoutUndecided;
    const auto folders = ParseListingFolders(kUnixListing, column);
    EXPECT_EQ(column, kLayoutUnix) << "'total 12' did not decide";
    // Files and the "." and ".." entries are left out, but links are all kept. A link's second
    // field is its target, a plain folder's repeats its name. "user" is also the owner and group
    // of its row, so searching the line for the name's text would find the wrong column.
    const std::vector<ListingFolder> expected = {
        {"pub", "pub"},
        {"www.example.com", "www.example.com"},
        {"my docs here", "my docs here"},
        {"bin -> usr/bin", "usr/bin"},
        {"abs -> /srv/data", "/srv/data"},
        {"lib.so -> lib.so.1", "lib.so.1"},
        {"user", "user"},
    };
    EXPECT_EQ(folders, expected);
}

TEST(ParseListingTest, UnixRows) {
    int column = kLayoutUndecided;
    const auto rows = ParseListingRows(kUnixListing, column);
    // Thirteen lines less "total 12", "." and ".." leave ten; the indexes below count these rows,
    // not the lines.
    ASSERT_EQ(rows.size(), 10u) << "'.' and '..' are no rows";
    const ListingRow& readme = rows[5];
    EXPECT_EQ(readme.name, "readme.txt");
    EXPECT_EQ(readme.size, "120");
    EXPECT_EQ(readme.type, "txt File");
    EXPECT_EQ(readme.modified, "2004/01/05");
    // Just the first seven characters of "-rw-r--r--" are kept.
    EXPECT_EQ(readme.attributes, "-rw-r--");
    EXPECT_FALSE(readme.folder);
    const ListingRow& blanks = rows[6];
    EXPECT_EQ(blanks.name, "my file.txt") << "the whole name field, not its first word";
    EXPECT_EQ(blanks.commandName, "my file.txt");
    // A row with a time has no year, so the date is month and day followed by the time; the day 5
    // is padded to 05.
    EXPECT_EQ(blanks.modified, "01/05 14:22");
    // This is 2 to the power of 64, one more than an unsigned 64-bit integer holds, so the size
    // has to stay text.
    EXPECT_EQ(rows[7].size, "18446744073709551616");
    EXPECT_EQ(rows[7].modified, "/05 14:22") << "an unknown month leaves its part empty";
    EXPECT_EQ(rows[7].type, "File");
    EXPECT_TRUE(rows[0].folder);
    EXPECT_EQ(rows[0].type, "File Folder");
    // The 4096 the server lists for a folder is dropped.
    EXPECT_EQ(rows[0].size, "");
    const ListingRow& link = rows[3];
    EXPECT_EQ(link.name, "bin -> usr/bin");
    // The shown name keeps the arrow and target, but commands must use the link's own name.
    EXPECT_EQ(link.commandName, "bin");
    EXPECT_TRUE(link.folder);
    const ListingRow& dottedLink = rows[8];
    EXPECT_EQ(dottedLink.commandName, "lib.so");
    // ParseListingFolders lists this link too, but as a row it counts as a file, typed by the "so"
    // of its own name and not by the "1" of its target.
    EXPECT_FALSE(dottedLink.folder);
    EXPECT_EQ(dottedLink.type, "so File");
}

// Date, time, then "<DIR>" or a size, then the name; there is no column for attributes.
const std::vector<std::string> kDosListing = {
    "12-07-05  03:14PM       <DIR>          scripts",
    "12-07-05  03:14PM       <DIR>          Program Files",
    "01-15-21  09:00AM                 1,024 setup log.txt",
    "01-15-21  09:00AM                   512 boot.ini",
};

// A name is its whole field: the one blank after the time or year divides, every
// other blank before or after the name is part of it.
TEST(ParseListingTest, NamesKeepLeadingAndTrailingBlanks) {
    // In the first line three blanks follow 14:22: one divides, so two belong to the name. Quotes
    // around a whole name are removed.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"-rw-r--r-- 1 u g 5 Jan 05 14:22   lead.txt", "  lead.txt"},
        {"-rw-r--r-- 1 u g 5 Jan 05  2004 trail.txt  ", "trail.txt  "},
        {"-rw-r--r-- 1 u g 5 Jan 05  2004  both  ", " both  "},
        {"-rw-r--r-- 1 u g 5 Jan 05  2004 \"quoted name\"", "quoted name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        int column = kLayoutUndecided;
        const auto rows = ParseListingRows({c.line}, column);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, c.name);
        EXPECT_EQ(rows[0].commandName, c.name);
        column = kLayoutUndecided;
        // Swapping the leading "-" for "d" makes the same line a folder, so both parsers are held
        // to the same names.
        const std::string folderLine = std::string("d") + (c.line + 1);
        EXPECT_EQ(ParseListingFolders({folderLine}, column),
                  (std::vector<ListingFolder>{{c.name, c.name}}));
    }
}

TEST(ParseListingTest, DosLines) {
    int column = kLayoutUndecided;
    const auto folders = ParseListingFolders(kDosListing, column);
    EXPECT_EQ(column, kLayoutDos);
    EXPECT_EQ(folders, (std::vector<ListingFolder>{{"scripts", "scripts"},
                                                   {"Program Files", "Program Files"}}));
    // The column still holds the DOS layout found by the folder pass, so the rows are read with
    // the layout already decided.
    const auto rows = ParseListingRows(kDosListing, column);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].folder);
    EXPECT_EQ(rows[2].name, "setup log.txt");
    // The comma stays as the server wrote it; CompareSizeText counts such a text as 0.
    EXPECT_EQ(rows[2].size, "1,024");
    EXPECT_EQ(rows[2].modified, "01-15-21 09:00AM");
    EXPECT_FALSE(rows[2].hasAttributes);
}

// The other tests mostly check the layout after a folder pass; here the row parser starts
// undecided and has to settle it alone.
TEST(ParseListingTest, BrowseDecidesTheLayoutToo) {
    int column = kLayoutUndecided;
    const auto rows = ParseListingRows({"-rw-r--r-- 1 u g 9 Jan 5 2004 a b"}, column);
    EXPECT_EQ(column, kLayoutUnix);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "a b");
}

// Sizes compare by value, not letter by letter, where "9" would follow "10" and "007" would differ
// from 7. The 20-digit pair differs by one just past the 64-bit limit, so converting to an integer
// would not tell them apart.
TEST(ParseListingTest, SizeOrder) {
    EXPECT_LT(CompareSizeText("9", "10"), 0);
    EXPECT_EQ(CompareSizeText("", "0"), 0);
    EXPECT_EQ(CompareSizeText("1,024", ""), 0) << "not a number: 0";
    EXPECT_GT(CompareSizeText("18446744073709551616", "18446744073709551615"), 0);
    EXPECT_LT(CompareSizeText("007", "8"), 0);
}

// Hostile lines: nothing crashes and no name leaves its field.
TEST(ParseListingHostileTest, MalformedLines) {
    const std::string big(1 << 20, 'x');
    // The length 33 is needed for the line with the NUL: 30 characters come before the name and
    // three make up a, NUL and b. Without it the string would end at the NUL.
    std::vector<std::string> lines = {
        "drwxr-xr-x 1 u g 0 Jan 1 2000 " + big,
        std::string("drwxr-xr-x 1 u g 0 Jan 1 2000 a\0b", 33),
        "drwxr-xr-x 1 u g 0 Jan 1 2000 \xff\xfe\xc3",
        "drwxr-xr-x 1 u g 0 Foo 99 2000 a/../../x",
        "-rw-r--r-- 1 u g 99999999999999999999999 Jan 1 2000 a\\..\\..\\x",
        "d", "", "\"", "\"\"\"\"\"", "drwx \"unclosed",
        "-rw-r--r-- 1 u g 1 Jan 1 2000 ..",
    };
    int column = kLayoutUndecided;
    const auto folders = ParseListingFolders(lines, column);
    // The four full "d" lines count, even the one with month Foo and day 99; the fragments and
    // empty lines give nothing.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].text.size(), big.size()) << "no cap cuts a name";
    EXPECT_EQ(folders[1].text, std::string("a\0b", 3));
    // The parser hands on a name as it was sent, slashes and dots included. DownloadTarget is the
    // step that checks a name before it becomes a local path.
    EXPECT_EQ(folders[3].text, "a/../../x");
    const auto rows = ParseListingRows(lines, column);
    // The four folders plus one file; the ".." line is no row even when marked as a file.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].name, "a\\..\\..\\x");
}

} // namespace
} // namespace qm::marlgate
