// Adding to damaged and hostile tar archives: every run ends, and either the archive
// is left byte for byte as it was or the new one reads back whole with the file added.
#include "archive/formats/tar/Octal.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/tar/tests/TarFixture.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/testing/WriterRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TarFixture;
using testing::WriteFile;

// A base-256 size field (first byte 0x80) of value.
std::string Base256(std::uint64_t value) {
    std::string field(12, '\0');
    // The marker takes byte 0, and the loop fills bytes 11 down to 1 with the lowest byte last: 4
    // becomes 0x80, ten zero bytes and 0x04.
    field[0] = static_cast<char>(0x80);
    for (int i = 11; i > 0; --i, value >>= 8)
        field[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    return field;
}

// Renews the checksum of the header at the start of bytes.
void Reseal(std::string& bytes) {
    auto* block = reinterpret_cast<std::uint8_t*>(bytes.data());
    // Width 7 writes six digits and a NUL, so the eighth byte of the checksum field keeps what the
    // header already had there.
    IntToOctal(TarHeaderSum(block), 7, true, bytes.data() + 148);
}

class TarWriterHostileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir_ / "src" / "added.txt", "added"); }

    // Adds added.txt to an archive holding bytes; checks the outcome.
    void AddTo(const std::string& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        const fs::path archive = dir_ / "h.tar";
        WriteFile(archive, bytes);
        TTar tar;
        const auto run = testing::RunWriterIn(tar, archive, dir_ / "src", {"added.txt"});
        // A result of 0 means nothing was added. The old bytes must then still be in place and the
        // failure reported, so a silent refusal fails the test as well.
        if (run.result == 0) {
            EXPECT_EQ(ReadFile(archive), bytes);
            EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), msgUpdateFailed), run.errors.end());
            return;
        }
        TUnTar reader;
        const auto read = testing::RunReader(reader, archive);
        EXPECT_TRUE(read.AllPassed());
        ASSERT_FALSE(read.verdicts.empty());
        // The new entry goes behind those carried over, so its verdict is the last one the reader
        // gives.
        EXPECT_EQ(read.verdicts.back().first, "added.txt");
    }
    testing::TempDir dir_;
};

TEST_F(TarWriterHostileTest, TruncationsAndBitFlips) {
    const std::string good = TarFixture()
                                 .LongName(std::string(150, 'l'))
                                 .File("ignored", std::string(700, 'a'))
                                 .PaxPath("pax/path.txt")
                                 .File("x", "pax data")
                                 .File("plain", std::string(512, 'p'))
                                 .Build();
    // Starts with an empty file and moves on in steps of 32 bytes, so the cuts fall inside
    // headers, name records, data and the closing zeros.
    for (std::size_t cut = 0; cut < good.size(); cut += 32)
        AddTo(good.substr(0, cut), "cut at " + std::to_string(cut));
    // As 11 is odd, the flipped bit changes with every step and runs through all eight: bit 0 at
    // offset 0, bit 3 at 11, bit 6 at 22, bit 1 at 33. The last 1024 bytes are left alone.
    for (std::size_t at = 0; at < good.size() - 1024; at += 11) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        AddTo(flipped, "flip at " + std::to_string(at));
    }
}

TEST_F(TarWriterHostileTest, HostileRecords) {
    // The pax record claims 999 bytes but is 14 long.
    std::string lying = TarFixture().Record("pax", 'x', "999 path=evil\n").File("f", "f").Build();
    std::string chained = TarFixture().LongName("a").LongName("b").LongName("c").File("n", "n").Build();
    std::string base256 = TarFixture().File("big", "data").Build();
    // The size field is the 12 bytes at offset 124. The value 4 is the true length of "data", so
    // only the encoding is unusual.
    base256.replace(124, 12, Base256(4));
    std::string octalJunk = TarFixture().File("junk", "data").Build();
    octalJunk.replace(124, 12, std::string("0000000zz4 \0", 12));
    std::string pastEnd = TarFixture().File("past", "data").Build();
    // Eleven octal sevens claim 8589934591 bytes, one less than 8 GiB, where four bytes of data
    // follow.
    pastEnd.replace(124, 12, std::string("77777777777\0", 12));
    // The size fields were changed after the checksums were made, and a stale checksum would get
    // the header rejected for that instead of for its size. This has to happen before cases is
    // built, because that copies the strings.
    for (std::string* bytes : {&base256, &octalJunk, &pastEnd})
        Reseal(*bytes);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lying pax length", lying},
        {"chained long names", chained},
        {"10 MB long name", TarFixture().LongName(std::string(10 << 20, 'L')).File("x", "x").Build()},
        {"base-256 size", base256},
        {"non-octal size", octalJunk},
        {"size past the end", pastEnd},
        {"only zero blocks", std::string(10240, '\0')},
    };
    for (const auto& [what, bytes] : cases)
        AddTo(bytes, what);
}

} // namespace
} // namespace qm
