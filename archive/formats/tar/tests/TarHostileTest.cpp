// Damaged and hostile tar archives: the reader and the lister end cleanly, memory stays
// bounded, and an entry whose data is missing fails its check.
#include "archive/formats/tar/Octal.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/tar/tests/TarFixture.h"
#include "archive/formats/tar/tests/TarTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;
using testing::TarFixture;
using testing::TempDir;

int ListedCount(const fs::path& archive) {
    RegisterArchiveFormats();
    TZipLister lister;
    int count = 0;
    lister.FileSpec = {"*"};
    // Counts the calls of OnRead. The handler and the file spec are set before Activate, which
    // does the listing.
    lister.OnRead = [&count](TZipCommon&, std::int64_t, int) { ++count; };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return count;
}

// Reads bytes as a tar with the lister, a test run and an extraction.
ReaderRun ReadAll(const TempDir& dir, const std::string& bytes) {
    testing::WriteFile(dir / "h.tar", bytes);
    // The count is dropped: this pass only has to come to an end on the bytes given.
    ListedCount(dir / "h.tar");
    TUnTar tester;
    RunReader(tester, dir / "h.tar", {});
    TUnTar reader;
    // Tests call this in a loop with the same folder, so files of an earlier round must not be
    // taken for output of this one.
    fs::remove_all(dir / "out");
    // Only the extraction's run is returned; the results of the listing and the test run are not
    // checked.
    return RunReader(reader, dir / "h.tar", dir / "out");
}

// A header whose Size field holds raw bytes, with a correct checksum.
std::string WithSizeField(std::string archive, std::size_t header, const std::string& field) {
    // field must hold at least 12 bytes, as this copy takes 12 whatever its length is.
    std::memcpy(archive.data() + header + 124, field.data(), 12);
    // A tar checksum is taken with its own field counted as blanks, so the old digits are cleared
    // first.
    std::memset(archive.data() + header + 148, ' ', 8);
    IntToOctal(TarHeaderSum(reinterpret_cast<const std::uint8_t*>(archive.data() + header)), 7,
               true, archive.data() + header + 148);
    return archive;
}

// Covers a GNU long name, a pax path, a folder and a plain file. The data sizes 700, 513 and 1 all
// need padding, so cuts and flips can also hit the zeros between records.
std::string Sample() {
    TarFixture tar;
    tar.LongName(std::string(150, 'l')).File("a", std::string(700, 'a'));
    tar.PaxPath("pax/b").File("b", std::string(513, 'b'));
    tar.Record("dir/", '5', "").File("c", "c");
    return tar.Build();
}

TEST(TarHostile, EveryTruncation) {
    TempDir dir;
    const std::string whole = Sample();
    // 37 shares no factor with 512, so the cuts fall at shifting places in the blocks: in names,
    // size fields, data and padding.
    for (std::size_t cut = 0; cut < whole.size(); cut += 37) {
        const ReaderRun run = ReadAll(dir, whole.substr(0, cut));
        for (const auto& [name, pass] : run.ends) {
            if (!pass) {
                // An entry that fails must have reported this error as well, so no failure goes by
                // silently. Passing entries are not looked at here.
                EXPECT_NE(std::count(run.errors.begin(), run.errors.end(), 25236), 0) << cut;
            }
        }
    }
    // Cut inside the data of the first entry: that entry fails.
    const ReaderRun run = ReadAll(dir, whole.substr(0, 512 * 3 + 300));
    // The three whole blocks are the long-name header, its data and the header of the first file,
    // which leaves 300 of that file's 700 bytes.
    ASSERT_EQ(run.ends.size(), 1u);
    EXPECT_FALSE(run.ends[0].second);
}

TEST(TarHostile, BitFlipsInHeaders) {
    TempDir dir;
    const std::string whole = Sample();
    // Steps of 7 reach every bit position in turn: offset 0 flips bit 0, offset 7 bit 7, offset 14
    // bit 6. The walk covers data and end blocks as well as headers.
    for (std::size_t at = 0; at < whole.size(); at += 7) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        // The result is not checked, since many flips leave a readable archive; the test is that
        // each read returns.
        ReadAll(dir, damaged);
    }
}

TEST(TarHostile, SizeFields) {
    TempDir dir;
    TarFixture tar;
    tar.File("big", std::string(100, 'x')).File("next", "n");
    const std::string base = tar.Build();
    struct Case {
        const char* name;
        std::string field;
    };
    // The lengths are passed explicitly because the fields contain zero bytes, at which a plain
    // string literal would stop.
    const std::vector<Case> cases = {
        {"non-octal", std::string("9z9z9z9z9z9\0", 12)},
        {"past the end", std::string("77777777777\0", 12)},
        {"base-256 huge", std::string("\x80\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12)},
        {"base-256 negative", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12)},
        {"base-256 small", std::string("\x80\0\0\0\0\0\0\0\0\0\0\x64", 12)},
    };
    for (const Case& c : cases) {
        const ReaderRun run = ReadAll(dir, WithSizeField(base, 0, c.field));
        // Guards the ends[0] below, and shows that even with an unreadable size the reader gets as
        // far as reporting an entry.
        ASSERT_FALSE(run.ends.empty()) << c.name;
        const std::string name = c.name;
        if (name == "base-256 small") {
            EXPECT_TRUE(run.AllPassed()) << c.name; // 100 bytes, read as such
        } else if (name == "past the end") {
            // Eleven octal sevens are 8589934591 bytes, far more than the file holds, so the copy
            // comes up short.
            EXPECT_FALSE(run.ends[0].second) << c.name;
        } else {
            // Not a number: the header is skipped as damaged, and the next one read.
            EXPECT_EQ(run.ends.size(), 1u) << c.name;
            // Exactly one error: the block of data left behind by the skipped header must not be
            // reported as a second damaged header.
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), 25110), 1) << c.name;
        }
    }
}

TEST(TarHostile, LongNameRecords) {
    TempDir dir;
    {
        TarFixture chained;
        // Each record is followed by another instead of a file, and the last one names the entry:
        // chain199 must exist on disk.
        for (int i = 0; i < 200; ++i)
            chained.LongName("chain" + std::to_string(i));
        chained.File("x", "chained");
        const ReaderRun run = ReadAll(dir, chained.Build());
        EXPECT_TRUE(run.AllPassed());
        EXPECT_TRUE(fs::exists(dir / "out" / "chain199"));
    }
    {
        TarFixture huge;
        // LongName appends a zero byte, so this record holds kTarMaxNameRecord + 1 bytes. The file
        // after it is not reported either.
        huge.LongName(std::string(kTarMaxNameRecord, 'h')).File("x", "x");
        const ReaderRun run = ReadAll(dir, huge.Build());
        EXPECT_TRUE(run.ends.empty());
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), 25110), 1);
    }
    // A long-name record whose size runs past the end of the file ends the archive.
    TarFixture cut;
    cut.File("first", "1").LongName(std::string(3000, 'c'));
    // The 3000 bytes are padded to 3072, so dropping 1024 leaves 2048 of them, fewer than the
    // header promises. Only the file before the record is reported.
    const ReaderRun run = ReadAll(dir, cut.Bytes().substr(0, cut.Bytes().size() - 1024));
    EXPECT_EQ(run.ends.size(), 1u);
}

TEST(TarHostile, LyingPaxLengths) {
    TempDir dir;
    // Lengths that run past the data, stop inside the key, are zero or are no number. The 20-digit
    // one is 2^64 + 1, which would wrap to 1 in 64 bits. In the two with 12 and 9, the counted
    // bytes end in a stray 3 and in a zero instead of a newline.
    for (const std::string& records :
         {std::string("99999 path=x\n"), std::string("5 path=abcdef\n"), std::string("0 path=\n"),
          std::string("12 path=ok\n") + "3", std::string("x path=y\n"),
          std::string("18446744073709551617 path=x\n"), std::string("9 path=\0\0\n", 11)}) {
        TarFixture tar;
        tar.Record("pax", 'x', records).File("plain", "p");
        const ReaderRun run = ReadAll(dir, tar.Build());
        // A bad record must not cost the file that follows it: plain is still reported, once, and
        // passes. The name it gets is not checked.
        EXPECT_EQ(run.ends.size(), 1u);
        EXPECT_TRUE(run.AllPassed());
    }
}

} // namespace
} // namespace qm
