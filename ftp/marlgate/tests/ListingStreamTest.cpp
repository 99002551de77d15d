// A listing parsed while it arrives gives what its file gives, however the blocks
// fall, and is used only for the file it was received into.
#include "ftp/marlgate/ListingStream.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace qm::marlgate {
namespace {

// Line ends of every kind, blank and CR-only lines, a quote, no LF at the end.
const std::string kUnixText =
    "total 12\r\n"
    "drwxr-xr-x   2 user     group        4096 Jan 05  2004 pub\r\n"
    "drwxr-xr-x   2 user     group        4096 Jan 05  2004 my docs here\n"
    "\n"
    "\r\n"
    "lrwxrwxrwx   1 root     root            7 Feb 01  2020 bin -> usr/bin\n"
    "-rw-r--r--    1 u        g             120 Jan  5  2004 readme.txt\r\r\n"
    "-rw-r--r--    1 u        g             120 Jan  5 14:22 \"quoted name\"\n"
    "drwxr-xr-x   2 user     group        4096 Jan 05  2004 ..\n"
    "\r"
    "-rw-r--r--    1 u        g               9 Mar 17 09:00 last.txt";

// Two rows of the other layout, a folder and a file. The size holds a comma and the file name a
// space, so neither can serve as a field separator.
const std::string kDosText =
    "12-07-05  03:14PM       <DIR>          scripts\r\n"
    "01-15-21  09:00AM                 1,024 setup log.txt\r\n";

// The yardstick of these tests: the lines of the whole file and the parse made from them, with
// which a stream's result is compared.
struct Batch {
    std::vector<std::string> lines;
    ListingParse parse;
};

// Reads the finished file and puts its lines one by one, in file order, through a fresh
// ListingParse. `treeWalk` and `column` have to equal what the stream is started with, or the two
// parses are not comparable.
Batch ParseFile(const std::filesystem::path& file, bool treeWalk, int column) {
    Batch batch{ReadListingLines(file), ListingParse(treeWalk, column)};
    for (const std::string& line : batch.lines) batch.parse.Line(line);
    return batch;
}

TEST(ListingStreamTest, AnySplitGivesTheFileParse) {
    const testing::TempDir dir;
    const auto file = dir / "FTPDIR.TXT";
    testing::WriteFile(file, kUnixText);
    const std::vector<std::string> lines = ReadListingLines(file);
    // The text holds nine LFs, which end nine lines, and the tail after the last LF counts as the
    // tenth.
    ASSERT_EQ(lines.size(), 10u) << "lines end at LF only";
    EXPECT_EQ(lines[0], "total 12") << "CR LF";
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "") << "a CR alone on a line";
    // The line ends in CR CR LF. Just the CR next to the LF belongs to the line end, so the last
    // 11 characters are the 10 of "readme.txt" and the other CR.
    EXPECT_EQ(lines[6].substr(lines[6].size() - 11), "readme.txt\r") << "one CR dropped";
    EXPECT_EQ(lines[9].substr(0, 4), "\r-rw") << "a CR is no line end";
    EXPECT_EQ(lines[9].substr(lines[9].size() - 8), "last.txt");
    for (const std::string& text : {kUnixText, kDosText}) {
        testing::WriteFile(file, text);
        for (const bool treeWalk : {false, true}) {
            const Batch batch = ParseFile(file, treeWalk, kLayoutUndecided);
            ASSERT_FALSE(batch.lines.empty());
            // Block sizes run from one byte to the whole text. Size 1 cuts between CR and LF and
            // inside each field; the largest size hands over everything in one Feed.
            for (std::size_t block = 1; block <= text.size(); ++block) {
                SCOPED_TRACE("blocks of " + std::to_string(block) + (treeWalk ? ", tree walk" : ", browse"));
                ListingStream stream;
                stream.Start(treeWalk, kLayoutUndecided);
                // substr shortens the last block when the text is no multiple of the block size.
                for (std::size_t at = 0; at < text.size(); at += block) stream.Feed(text.substr(at, block));
                // Take gets the mode and layout given to Start, and the file holds the bytes that
                // were fed; the next test shows that a difference in one of these yields no parse.
                const std::optional<ListingParse> parse = stream.Take(file, treeWalk, kLayoutUndecided);
                ASSERT_TRUE(parse.has_value());
                EXPECT_EQ(parse->nameColumn, batch.parse.nameColumn);
                EXPECT_EQ(parse->rows, batch.parse.rows);
                EXPECT_EQ(parse->folders, batch.parse.folders);
                // Taking the result also ends the stream, so it needs a new Start before it can
                // receive again.
                EXPECT_FALSE(stream.Active());
            }
        }
    }
}

// Anything but the listing it was started for goes back to the file.
TEST(ListingStreamTest, OnlyTheFileItReceived) {
    const testing::TempDir dir;
    const auto file = dir / "FTPDIR.TXT";
    testing::WriteFile(file, kDosText);
    // One way of receiving and taking. The stream is started in browse mode with the layout
    // undecided, so `takenInTreeWalk` and `takenColumn` tell how Take's request differs from that.
    struct Case {
        const char* what;
        std::string received;
        bool started;
        bool takenInTreeWalk;
        int takenColumn;
        bool stoppedBefore;
    };
    // Each row after the first changes one thing from it. The first must stay the one that
    // succeeds, as the check in the loop goes by position.
    const std::vector<Case> cases = {
        {"the same bytes", kDosText, true, false, kLayoutUndecided, false},
        {"a byte fewer than the file", kDosText.substr(1), true, false, kLayoutUndecided, false},
        {"never started", kDosText, false, false, kLayoutUndecided, false},
        {"started in the other mode", kDosText, true, true, kLayoutUndecided, false},
        {"the layout changed since the start", kDosText, true, false, kLayoutUnix, false},
        {"stopped (a failed request)", kDosText, true, false, kLayoutUndecided, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListingStream stream;
        if (c.started) stream.Start(false, kLayoutUndecided);
        // Stopped before the bytes arrive, so the Feed that follows must not bring the stream back
        // to life.
        if (c.stoppedBefore) stream.Stop();
        stream.Feed(c.received);
        const auto parse = stream.Take(file, c.takenInTreeWalk, c.takenColumn);
        // Compares addresses, so `c` has to be a reference into `cases`; with a copy no case would
        // count as the first.
        EXPECT_EQ(parse.has_value(), &c == &cases.front());
        // A refused Take leaves the stream inactive too, just as a successful one does.
        EXPECT_FALSE(stream.Active());
    }
    ListingStream stream;
    stream.Start(false, kLayoutUndecided);
    stream.Feed(kDosText);
    EXPECT_FALSE(stream.Take(dir / "missing", false, kLayoutUndecided).has_value());
}

// Hostile bytes arriving in small blocks: a line of 1 MB, NUL, invalid UTF-8.
TEST(ListingStreamHostileTest, MalformedBlocks) {
    const testing::TempDir dir;
    const auto file = dir / "FTPDIR.TXT";
    // The length 35 is given because the second line holds a NUL: built from the bare literal, the
    // string would end at "a" and lose the NUL, the "b" and the line end.
    const std::string text = "drwxr-xr-x 1 u g 0 Jan 1 2000 " + std::string(1 << 20, 'x') + "\n" +
                             std::string("drwxr-xr-x 1 u g 0 Jan 1 2000 a\0b\r\n", 35) +
                             "-rw-r--r-- 1 u g 1 Foo 99 2000 \xff\xfe\xc3\n\"\n\r\r\r\n" + std::string(5000, '\0');
    testing::WriteFile(file, text);
    for (const bool treeWalk : {false, true}) {
        const Batch batch = ParseFile(file, treeWalk, kLayoutUndecided);
        ListingStream stream;
        stream.Start(treeWalk, kLayoutUndecided);
        // The first line alone is longer than 1 MB and spans 257 blocks of 4096 bytes, so its
        // unfinished part has to be carried from Feed to Feed.
        for (std::size_t at = 0; at < text.size(); at += 4096) stream.Feed(text.substr(at, 4096));
        const auto parse = stream.Take(file, treeWalk, kLayoutUndecided);
        ASSERT_TRUE(parse.has_value());
        // No particular rows are asked for: what counts is that the stream and the whole-file
        // parse treat the malformed lines alike.
        EXPECT_EQ(parse->rows, batch.parse.rows);
        EXPECT_EQ(parse->folders, batch.parse.folders);
    }
}

// An endless listing is read only up to the bounds: entries, or bytes (one line that
// never ends counts too).
TEST(ListingStreamTest, BoundedInEntriesAndBytes) {
    const std::string line = "-rw-r--r-- 1 u g 1 Jan 01  2020 x\r\n";
    // The arguments are the bounds on entries and on bytes. Four lines of 35 bytes make 140 bytes,
    // far below 1 MB, so the entry bound alone can be what trips here.
    ListingStream entries(3, 1 << 20);
    entries.Start(false, kLayoutUndecided);
    for (int i = 0; i < 3; ++i) entries.Feed(line);
    EXPECT_FALSE(entries.OverBound()) << "exactly the bound is read";
    entries.Feed(line);
    EXPECT_TRUE(entries.OverBound());

    // Here the byte bound trips: the input has no LF, so no line is finished. 100 bytes are still
    // within the bound, the 101st is over it.
    ListingStream bytes(1000, 100);
    bytes.Start(false, kLayoutUndecided);
    bytes.Feed(std::string(100, 'x'));
    EXPECT_FALSE(bytes.OverBound());
    bytes.Feed("x");
    EXPECT_TRUE(bytes.OverBound());
}

} // namespace
} // namespace qm::marlgate
