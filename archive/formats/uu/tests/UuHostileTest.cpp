// Damaged and crafted UU texts: every run ends, nothing is written past its bounds,
// and a text that did not decode whole fails its check with a clear error.
#include "archive/formats/uu/tests/UuTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::TempDir;
using testing::Tree;

using Files = std::map<std::string, std::string>;

// Runs the reader with no output folder and, unlike DecodeInto, no handler for further volumes.
ReaderRun TestRun(const fs::path& archive) {
    TUUDecode tester;
    return testing::RunReader(tester, archive);
}

// "abc" as it is encoded.
const std::string kAbcLines = "#86)C\n`\n";

// Cuts the text at each length from 0, the empty file, to one byte short of whole. The shell must
// find uuencode.
TEST(UuHostile, EveryTruncationFails) {
    TempDir dir;
    testing::WriteFile(dir / "data.bin", testing::SampleBytes(200));
    ASSERT_EQ(testing::Shell(dir.path(), "{ uuencode data.bin data.bin > whole.uue; }"), 0);
    const std::string text = testing::ReadFile(dir / "whole.uue");
    // Encoded data uses the characters from space to backquote, so a lowercase "end" can stand
    // only in the closing line.
    const std::size_t endLine = text.rfind("end");
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        testing::WriteFile(dir / "cut.uue", text.substr(0, cut));
        const ReaderRun run = TestRun(dir / "cut.uue");
        // From endLine + 3 on, the cut text holds the whole word. With a single newline after
        // "end", the one cut that must pass is the one that drops this newline.
        if (cut < endLine + 3) {
            EXPECT_FALSE(run.AllPassed()) << cut;
        } else {
            EXPECT_TRUE(run.AllPassed()) << cut;
        }
    }
}

// Damages one byte at a time and asks only that the run returns and stays within bounds; whether
// the text still decodes is left open.
TEST(UuHostile, BitFlipsEnd) {
    TempDir dir;
    testing::WriteFile(dir / "data.bin", testing::SampleBytes(300));
    ASSERT_EQ(testing::Shell(dir.path(), "{ uuencode data.bin data.bin > whole.uue; }"), 0);
    const std::string text = testing::ReadFile(dir / "whole.uue");
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string flipped = text;
        // The bit moves with the position: byte 0 has bit 0 flipped, which turns the 'b' of
        // "begin" into 'c'; byte 10 has bit 2 flipped.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        testing::WriteFile(dir / "flip.uue", flipped);
        // A flip in the name can change the output's name, so files of the flip before would
        // otherwise be counted again.
        fs::remove_all(dir / "out");
        const ReaderRun run = testing::DecodeInto(dir / "flip.uue", dir / "out");
        // 300 bytes make seven data lines (six of 45 and one of 30) and a closing line of count
        // zero: eight lines of at most 63 bytes.
        for (const auto& [name, bytes] : Tree(dir / "out"))
            EXPECT_LE(bytes.size(), 63u * 8) << name;
        EXPECT_LE(run.verdicts.size(), 1u);
    }
}

TEST(UuHostile, CraftedTexts) {
    const std::string longName(300, 'n');
    // errors must match whole and in order. files counts only where pass is true; for a failing
    // case the output folder must be empty, whatever is listed here.
    struct Case {
        const char* name;
        std::string text;
        bool pass;
        std::vector<std::string> errors;
        Files files;
    };
    // 'M' is 77 - 32 = 45, the byte count. Each '!' is 33 - 32 = 1, and four such six-bit values
    // join to 00000100 00010000 01000001. Sixty of them make 15 groups of three bytes.
    const std::string full = "M" + std::string(60, '!') + "\n"; // 45 bytes of 0x04 0x10 0x41
    std::string fullBytes;
    for (int i = 0; i < 15; ++i)
        fullBytes += "\x04\x10\x41";
    // Characters past the count are ignored and missing ones read as zero: '_' counts 63 bytes,
    // "!!" supplies 0x04 0x10, and 61 zeros follow. A name is cut to the line limit less the ten
    // characters of "begin 644 ".
    const Case cases[] = {
        {"10,000-character data line",
         "begin 644 x\n" + full.substr(0, 61) + std::string(9939, '!') + "\n`\nend\n",
         true,
         {},
         {{"x", fullBytes}}},
        {"carriage returns inside a data line",
         "begin 644 x\n" + full.substr(0, 30) + "\r" + full.substr(30, 31) + "\r\r\n`\nend\n",
         true,
         {},
         {{"x", fullBytes}}},
        {"carriage return inside the end line",
         "begin 644 x\n" + kAbcLines + "en\rd\n",
         true,
         {},
         {{"x", "abc"}}},
        {"10,000-character header line",
         std::string(10000, 'h') + "\nbegin 644 x\n" + kAbcLines + "end\n",
         true,
         {},
         {{"x", "abc"}}},
        {"table lines under 32 characters",
         "table\nabc\ndef\nbegin 644 x\n" + kAbcLines + "end\n",
         false,
         {"25326 t.uue"},
         {}},
        {"count beyond the line",
         "begin 644 x\n" + full + "_!!\n`\nend\n",
         true,
         {},
         {{"x", fullBytes + "\x04\x10" + std::string(61, '\0')}}},
        {"NUL in a data line",
         "begin 644 x\n#8" + std::string(1, '\0') + ")C\n`\nend\n",
         false,
         {"25242 x"},
         {{"x", "`\x02"
                "c"}}},
        {"NUL in the name",
         "begin 644 a" + std::string(1, '\0') + "b\n" + kAbcLines + "end\n",
         true,
         {},
         {{"a", "abc"}}},
        {"missing end", "begin 644 x\n" + kAbcLines, false, {"25178 t.uue"}, {{"x", "abc"}}},
        {"nothing after begin", "begin 644 x\n", false, {"25178 t.uue"}, {{"x", ""}}},
        {"size line of 2^63",
         "size 9223372036854775808\nbegin 644 x\n" + kAbcLines + "end\n",
         false,
         {"25193 x"},
         {{"x", "abc"}}},
        {"size line past 64 bits",
         "size 99999999999999999999999\nbegin 644 x\n" + kAbcLines + "end\n",
         false,
         {"25193 x"},
         {{"x", "abc"}}},
        {"300-character name",
         "begin 644 " + longName + "\n" + kAbcLines + "end\n",
         true,
         {},
         {{longName.substr(0, kUuLineChars - 10), "abc"}}},
        {"line cut by the end of the input",
         "begin 644 x\n" + full.substr(0, 30),
         false,
         {"25177 t.uue", "25178 t.uue"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and reader for each case keep files and state from passing to the next.
        TempDir dir;
        testing::WriteFile(dir / "t.uue", c.text);
        TUUDecode reader;
        const ReaderRun run = testing::RunReader(reader, dir / "t.uue", dir / "out");
        EXPECT_EQ(run.AllPassed(), c.pass);
        // Passing cases list no errors, so they must also run without reporting one.
        EXPECT_EQ(run.errors, c.errors);
        // A text that fails leaves no file: its files are those of a passing run.
        EXPECT_EQ(Tree(dir / "out"), c.pass ? c.files : decltype(c.files){});
    }
}

} // namespace
} // namespace qm
