// Crafted and damaged archives: detection and listing must end, stay inside the file
// and report what they can.
#include "archive/core/tests/PeFixture.h"
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/core/ArcDetect.h"
#include "archive/core/PeResources.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/testing/DamageTable.h"
#include "platform/testing/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::Entry;
using testing::ZipFixture;
namespace fs = std::filesystem;

// Builds valid archives and a program file in memory, makes damaged copies of them, and feeds
// those copies to the code that detects, lists or checks them. The length and byte cases share
// ListBytes, which writes a copy to disk, lists it with a new lister and returns how many entries
// were reported. Their check is an upper bound on that count, together with the call returning at
// all. The noise archive goes through a damage table with unzip's verdict beside it, and the
// program file through the resource reader and DetectArchive. RegisterArchiveFormats runs before
// each test body.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override { RegisterArchiveFormats(); }
    // Detects and lists bytes; the number of entries reported.
    int ListBytes(const std::string& bytes, bool localWalk = true) {
        // The same file is overwritten at each call, so the thousands of copies a test may try do
        // not pile up in the folder.
        testing::WriteFile(dir / "x.zip", bytes);
        TZipLister lister;
        lister.FileSpec = {"*"};
        int reports = 0;
        lister.OnRead = [&](TZipCommon&, std::int64_t, int) { ++reports; };
        // With localWalk true the handler leaves cancel false and the lister may go on after a
        // corrupt header; with false it asks the lister to stop there.
        lister.OnCorruptZipHeader = [&](TZipCommon&, THeaderTypeState, bool& cancel) {
            cancel = !localWalk;
        };
        lister.SetArchiveFile((dir / "x.zip").string());
        lister.Activate();
        return reports;
    }
    // The middle entry carries a comment and an extra field, so the variable parts of its records
    // are not empty. The archive comment is 15 bytes long, a length the offset test relies on.
    static std::string Sample() {
        ZipFixture zip;
        testing::FixtureEntry commented = Entry("b.txt", "bb");
        commented.comment = "note";
        commented.extra = "extra";
        zip.entries = {Entry("a.txt", "aaaa"), commented, Entry("c.txt", "c")};
        zip.archiveComment = "archive comment";
        return zip.Build();
    }
    // The type of value sets how many bytes are written, in the machine's byte order. There is no
    // range check: at + sizeof value must not pass the end of bytes.
    template <typename T> static void Patch(std::string& bytes, size_t at, T value) {
        std::memcpy(&bytes[at], &value, sizeof value);
    }
    testing::TempDir dir;
};

TEST_F(Hostile, HugeLengthsAndOffsetsStayInsideTheFile) {
    const std::string sample = Sample();
    // The end record stands right before the 15-byte archive comment, so its start is counted back
    // from the end of the file. At end + 16 it holds the offset of the central directory.
    const size_t end = sample.size() - 15 - sizeof(TZipEndOfCentralDir);
    std::uint32_t dirOffset = 0;
    std::memcpy(&dirOffset, &sample[end + 16], 4);
    struct Row {
        const char* what;
        size_t at;
        std::uint32_t value;
        int width;
    } rows[] = {
        {"central name length", dirOffset + 28, 0xFFFF, 2},
        {"central extra length", dirOffset + 30, 0xFFFF, 2},
        {"central comment length", dirOffset + 32, 0xFFFF, 2},
        {"local header offset", dirOffset + 42, 0xFFFFFFF0u, 4},
        {"directory offset past the end", end + 16, 0xFFFFFFF0u, 4},
        {"directory offset at the end record", end + 16, static_cast<std::uint32_t>(end), 4},
        {"directory offset at 0", end + 16, 0, 4},
        {"end record comment length", end + 20, 0xFFFF, 2},
        {"local packed size", 18, 0xFFFFFFFFu, 4},
        {"local name length", 26, 0xFFFF, 2},
    };
    for (const Row& r : rows) {
        std::string bytes = sample;
        if (r.width == 2)
            Patch(bytes, r.at, static_cast<std::uint16_t>(r.value));
        else
            Patch(bytes, r.at, r.value);
        // The sample holds three entries. Damage may hide some of them, but must not make the
        // lister report more.
        EXPECT_LE(ListBytes(bytes), 3) << r.what;
    }
}

TEST_F(Hostile, EveryTruncationAndEveryByteChange) {
    ZipFixture enciphered;
    enciphered.entries = {Entry("a.txt", "aaaa"), Entry("b.txt", "b")};
    enciphered.encipherHeaders = true;
    for (const std::string& sample : {Sample(), enciphered.Build()}) {
        for (size_t n = 0; n < sample.size(); ++n)
            EXPECT_LE(ListBytes(sample.substr(0, n)), 3) << n;
        for (size_t i = 0; i < sample.size(); ++i) {
            std::string bytes = sample;
            // XOR with a value other than 0 changes any byte: 0x00 becomes 0xA5 and 0xA5 becomes
            // 0x00.
            bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
            EXPECT_LE(ListBytes(bytes), 3) << i;
            bytes[i] = '\xFF';
            EXPECT_LE(ListBytes(bytes, false), 3) << i;
        }
    }
}

// Damaged copies of an Info-ZIP archive beside unzip -t: each local header damaged,
// cut before and inside, a local size grown, and each directory record's name length
// and the directory itself cut.
TEST_F(Hostile, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    const auto [bytes, locals] = testing::MakeNoiseArchive(dir.path(), "zip -q", "five.zip");
    ASSERT_EQ(locals.size(), 5u);
    testing::DamageSpots spots;
    spots.flipAt = 26;  // the name length
    spots.cutAt = 20;
    spots.sizeAt = 18;  // the packed size
    std::vector<testing::DamageRow> rows = testing::DamageRows(bytes, locals, spots);
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 1)) {
        std::string flipped = bytes;
        // Byte 28 of a directory record is the low byte of the name length. Flipping bit 2 moves
        // the length by 4, so 5 becomes 1 and 8 becomes 12.
        flipped[at + 28] = static_cast<char>(flipped[at + 28] ^ 0x04);
        rows.push_back({"bit flipped in the directory record at " + std::to_string(at), flipped});
        rows.push_back({"cut inside the directory record at " + std::to_string(at),
                        bytes.substr(0, at + 30)});
    }
    testing::CheckDamageTable(rows, 5, dir.path(), ".zip", [](const fs::path& copy) {
        // A line counts as a passed entry if it names a tested file and ends in OK. The search
        // comes first, so the line is long enough for size() - 2.
        return testing::PeerVerdict("unzip -t \"$0\"", copy, [](const std::string& line) {
            return line.find("testing: ") != std::string::npos &&
                   line.compare(line.size() - 2, 2, "OK") == 0;
        });
    });
}

TEST_F(Hostile, ProgramFilesWithDamagedResources) {
    // The strings start at 0x258: an empty one takes a 2-byte length, then "30000" takes a length
    // and ten bytes of UTF-16. They end at 0x266, the bound of the last loop.
    const std::string program = testing::MakeProgramWithStrings({"", "30000"}, 30000) + "Rar!";
    const auto strings = [](const std::string& bytes) {
        // Reads behave as at the end of a file: nothing from the end on, and a short count when
        // the range runs over it.
        const TReadAtProc readAt = [&](std::uint64_t offset, void* buffer, std::size_t count) {
            if (offset >= bytes.size()) return std::size_t{0};
            count = std::min<std::size_t>(count, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, count);
            return count;
        };
        return PeStringResource(readAt, bytes.size(), 1);
    };
    ASSERT_EQ(strings(program), "30000");
    // Directories that point at themselves, huge entry counts, offsets off the file.
    const size_t raw = 0x200;
    // The values are written as four bytes, so 0xFFFF also clears the two bytes after it. In a
    // resource entry the high bit marks a subdirectory: 0x80000000 at raw + 20 leads the root back
    // to itself.
    const std::pair<size_t, std::uint32_t> patches[] = {
        {raw + 20, 0x80000000},    {raw + 0x18 + 20, 0x80000018}, {raw + 14, 0xFFFF},
        {raw + 0x48, 0xFFFFFFF0u}, {raw + 0x4C, 0xFFFFFFFFu},     {0x3C, 0xFFFFFFF0u},
        {raw + 0x58 + 2, 0xFFFF},
    };
    for (const auto& [at, value] : patches) {
        std::string bytes = program;
        Patch(bytes, at, value);
        // The result is dropped because a damaged table may or may not still give a string; what
        // counts is that the call returns.
        strings(bytes);
        testing::WriteFile(dir / "p.exe", bytes);
        TZipKeys keys;
        DetectArchive((dir / "p.exe").string(), keys);
    }
    // Cut anywhere before the last byte of the string, the string is not there.
    for (size_t n = 0; n < 0x266; ++n)
        EXPECT_FALSE(strings(program.substr(0, n)).has_value()) << n;
}

} // namespace
} // namespace qm
