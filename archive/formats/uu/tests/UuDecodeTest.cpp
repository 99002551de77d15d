// The UU and XX reader and the lister against texts written by peers: uuencode at every
// line size, with CR LF line ends and blank lines, python's binascii lines, XX texts,
// "table" headers, and sets split into volumes.
#include "archive/formats/uu/tests/UuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::DecodeInto;
using testing::ReaderRun;
using testing::Shell;
using testing::TempDir;
using testing::Tree;

using Files = std::map<std::string, std::string>;

// Expects text with bare line feeds; a carriage return already there would be doubled.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A blank line after every line.
std::string WithBlankLines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += '\n';
    }
    return out;
}

// A way to rewrite the line ends of an encoded text; the decoded bytes must be the same for each.
struct Style {
    const char* name;
    std::function<std::string(const std::string&)> apply;
};

const Style kStyles[] = {{"lf", [](const std::string& t) { return t; }},
                         {"crlf", WithCrLf},
                         {"blank lines", WithBlankLines}};

// A full line carries 45 bytes, so 44, 45 and 46 lie around its end, and 1 to 3 fill a group of
// three step by step. 256 * 1024 is 5825 full lines and a last one of 19 bytes.
const std::size_t kSizes[] = {0, 1, 2, 3, 44, 45, 46, 100, 4096, 256 * 1024};

// Runs a shell command line in dir; its exit code.
int InDir(const TempDir& dir, const std::string& line) {
    // The braces make the line one compound command, so a chain of commands joined by && is
    // handled as a whole.
    return Shell(dir.path(), "{ " + line + "; }");
}

// Writes size sample bytes as "data.bin" in dir and its uuencode text as "a.uue".
std::string Encoded(const TempDir& dir, std::size_t size) {
    const std::string bytes = testing::SampleBytes(size);
    testing::WriteFile(dir / "data.bin", bytes);
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(InDir(dir, "uuencode data.bin data.bin > a.uue"), 0);
    return bytes;
}

// The quotes keep a script path with blanks in it one argument; callers append the mode and its
// arguments.
std::string Script() {
    return "python3 '" + testing::UuTextScript() + "'";
}

// Decodes archive into out and compares the whole tree, so out must hold nothing from an earlier
// run. A stray extra file fails as surely as a missing one.
void ExpectDecodes(const fs::path& archive, const fs::path& out, const Files& expected) {
    const ReaderRun run = DecodeInto(archive, out);
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    QM_EXPECT_SAME_TREE(Tree(out), expected);
}

// The text is encoded once for each size and then restyled, so a failure in one style alone points
// at the handling of line ends and not at the data.
TEST(UuDecode, UuencodeAtEveryLineSize) {
    QM_REQUIRE_TOOL("uuencode");
    for (const std::size_t size : kSizes) {
        TempDir dir;
        const std::string bytes = Encoded(dir, size);
        const std::string text = testing::ReadFile(dir / "a.uue");
        for (const Style& style : kStyles) {
            SCOPED_TRACE(std::to_string(size) + " " + style.name);
            testing::WriteFile(dir / "s.uue", style.apply(text));
            // The styles share one folder; without this the files of the style before could make a
            // failed decoding look right.
            fs::remove_all(dir / "out");
            ExpectDecodes(dir / "s.uue", dir / "out", {{"data.bin", bytes}});
            // A second reader goes over the same text with no target folder set here, and it must
            // pass every entry too.
            TUUDecode tester;
            EXPECT_TRUE(testing::RunReader(tester, dir / "s.uue").AllPassed());
        }
    }
}

// A six-bit zero can be written as a backquote or as a blank, and both must decode alike. The text
// stores got.bin while the source is data.bin, so the expected name can only come from the begin
// line.
TEST(UuDecode, BinasciiLinesWithBackquoteOrBlank) {
    QM_REQUIRE_TOOL("python3");
    for (const std::size_t size : {0, 1, 45, 100, 4096})
        for (const char* zero : {"backtick", "blank"}) {
            SCOPED_TRACE(std::to_string(size) + zero);
            TempDir dir;
            const std::string bytes = testing::SampleBytes(size);
            testing::WriteFile(dir / "data.bin", bytes);
            ASSERT_EQ(InDir(dir, Script() + " binascii data.bin got.bin a.uue " + zero), 0);
            ExpectDecodes(dir / "a.uue", dir / "out", {{"got.bin", bytes}});
        }
}

// XX texts (uuencode's lines moved into the XX alphabet), with and without a "table"
// header; a table of another alphabet decodes too.
TEST(UuDecode, XxTextsAndTables) {
    QM_REQUIRE_TOOL("uuencode");
    const std::string xx = testing::kXxAlphabetText;
    // The reversed alphabet holds the same characters with other values. It is tried just with a
    // table, since nothing else in the text could tell the reader about it.
    const std::string reversed(xx.rbegin(), xx.rend());
    struct Case {
        std::string alphabet;
        const char* table;
    };
    for (const Case& c : {Case{xx, ""}, Case{xx, " table"}, Case{reversed, " table"}})
        for (const std::size_t size : {1, 10, 45, 4096}) {
            SCOPED_TRACE(c.alphabet + c.table + " " + std::to_string(size));
            TempDir dir;
            const std::string bytes = Encoded(dir, size);
            ASSERT_EQ(InDir(dir, Script() + " map '" + c.alphabet + "' a.uue a.xxe" + c.table), 0);
            ExpectDecodes(dir / "a.xxe", dir / "out", {{"data.bin", bytes}});
        }
}

// A start number of 50 is cut to 10 and not refused.
TEST(UuDecode, VolumeStartNumIsCapped) {
    TUUDecode reader;
    EXPECT_EQ(reader.VolumeStartNum(), 1);
    reader.SetVolumeStartNum(50);
    EXPECT_EQ(reader.VolumeStartNum(), 10);
}

// Three volumes cut by split -l, named as the set's volume names.
TEST(UuDecode, VolumesCutBySplit) {
    QM_REQUIRE_TOOL("split");
    TempDir dir;
    const std::string bytes = Encoded(dir, 4096);
    // 4096 bytes give 92 data lines; with the begin line, the zero line and the end line that is
    // 95. Cut at 35 lines they make volumes of 35, 35 and 25 lines, so the second and third start
    // in the middle of the data, without a header of their own.
    ASSERT_EQ(InDir(dir, "split -l 35 a.uue part && mv partaa set.uue && "
                         "mv partab set.uu2 && mv partac set.uu3"),
              0);
    ExpectDecodes(dir / "set.uue", dir / "out", {{"data.bin", bytes}});

    // Without its last volume the set fails, naming the missing volume.
    fs::remove(dir / "set.uu3");
    fs::remove_all(dir / "out");
    const ReaderRun cut = DecodeInto(dir / "set.uue", dir / "out");
    EXPECT_FALSE(cut.AllPassed());
    // Searched for and not compared as the whole list, so further errors of the same run do no
    // harm here.
    EXPECT_NE(std::find(cut.errors.begin(), cut.errors.end(), "25192 set.uu3"), cut.errors.end());
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "abc" with the given header lines and "begin" line.
std::string SmallText(const std::string& header, const std::string& begin) {
    // The data line traced: the count character # is 35 - 32 = 3 bytes, and 8 6 ) C are 24, 22, 9
    // and 35, whose 24 bits are the bytes of "abc". The backquote line has the count zero and
    // closes the data.
    return header + begin + "\n#86)C\n`\nend\n";
}

// Each text goes through the reader once; files is the full tree expected in the target, and
// errors holds the code and the name as one string. Lines before the begin line are passed over,
// except that a size line must agree with the decoded length, here 3. The begin line may be the
// 100th line at the latest: 99 lines before it decode, 100 end in 25123.
TEST(UuDecode, HeaderLinesAndNames) {
    struct Case {
        const char* name;
        std::string text;
        Files files;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"name cut at its blank", SmallText("", "begin 644 my file.txt"), {{"my", "abc"}}, {}},
        {"mode of four digits", SmallText("", "begin 0644 x.txt"), {{"x.txt", "abc"}}, {}},
        {"mail header before",
         SmallText("From: a@b\nSubject: x\n\n", "begin 644 x"),
         {{"x", "abc"}},
         {}},
        {"size agrees", SmallText("size 3\n", "begin 644 x"), {{"x", "abc"}}, {}},
        {"size disagrees", SmallText("size 4\n", "begin 644 x"), {}, {"25193 x"}},
        {"charmap read as a header line",
         SmallText("charmap 0123\n", "begin 644 x"),
         {{"x", "abc"}},
         {}},
        {"no begin", "no begin here\n#86)C\nend\n", {}, {"25123 t.uue"}},
        {"begin in the 100th header line",
         SmallText(Repeat("x\n", 99), "begin 644 x"),
         {{"x", "abc"}},
         {}},
        {"begin after 100 header lines",
         SmallText(Repeat("x\n", 100), "begin 644 x"),
         {},
         {"25123 t.uue"}},
        {"no name", SmallText("", "begin 644 "), {}, {"25244 "}},
        // Its count character gives its length in neither alphabet.
        {"short line of no alphabet", "begin 644 x\n#86)\n`\nend\n", {}, {"25326 t.uue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing::WriteFile(dir / "t.uue", c.text);
        const ReaderRun run = DecodeInto(dir / "t.uue", dir / "out");
        EXPECT_EQ(run.errors, c.errors);
        // An empty error list doubles as the expectation that the run passes, so a case needs no
        // separate flag.
        EXPECT_EQ(run.AllPassed(), c.errors.empty());
        QM_EXPECT_SAME_TREE(Tree(dir / "out"), c.files);
    }
}

// Stored names that would leave the target: refused (25244) or taken below it; nothing
// is written outside.
TEST(UuDecode, NamesStayInsideTheTarget) {
    struct Case {
        const char* name;
        const char* written; // below the target, or "" when refused
    };
    const Case cases[] = {{"../x", ""},      {"/home/u/.bashrc", "home/u/.bashrc"},
                          {"a/../../x", ""}, {"C:\\x", "x"},
                          {"..\\x", ""},     {"sub/", ""},
                          {"a/b", "a/b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing::WriteFile(dir / "t.uue", SmallText("", std::string("begin 644 ") + c.name));
        // The target lies one folder deeper, in box, so that what appears beside box can be told
        // from what the reader may create.
        fs::create_directories(dir / "box");
        const ReaderRun run = DecodeInto(dir / "t.uue", dir / "box" / "out");
        // The two entries beyond the content of box are t.uue and box itself; one more means a
        // file next to them.
        EXPECT_EQ(Tree(dir.path()).size(), Tree(dir / "box").size() + 2) << "written outside";
        Files files = Tree(dir / "box" / "out");
        // A name such as a/b also creates folders, which the tree lists with "<dir>" as content.
        // They are dropped, so just the written files are compared.
        std::erase_if(files, [](const auto& e) { return e.second == "<dir>"; });
        if (*c.written) {
            EXPECT_EQ(files, (Files{{c.written, "abc"}}));
            EXPECT_TRUE(run.AllPassed());
        } else {
            EXPECT_EQ(files, Files{});
            // Only the five digits of the code are compared, as the rest of the error differs from
            // name to name. With no error at all, at(0) throws and the test fails.
            EXPECT_EQ(run.errors.at(0).substr(0, 5), "25244");
        }
    }
}

// The begin line stands behind two lines ending in CR LF, so the search has to go on from line
// feed to line feed. Both sizes in the row are the 52 characters of the text and not the 3 bytes
// it decodes to.
TEST(UuWalk, ListsTheBeginLineName) {
    TempDir dir;
    const std::string text = "Subject: report\r\n\r\n" + SmallText("", "begin 644 report.doc");
    testing::WriteFile(dir / "r.uue", text);
    TZipLister lister;
    int filenum = 0;
    // FileCount is taken inside the handler, which shows that it is already set when OnReadEnd is
    // called.
    lister.OnReadEnd = [&filenum](TZipCommon& c) { filenum = c.FileCount; };
    const testing::ListerRun run = testing::RunLister(lister, dir / "r.uue");
    const std::string size = std::to_string(text.size());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.rows, std::vector<std::string>{"report.doc\t" + size + "\t" + size});
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(run.unpacked, static_cast<double>(text.size()));
    EXPECT_EQ(filenum, 1);
}

} // namespace
} // namespace qm
