// Damaged and hostile gzip and .Z files: the reader and the lister end cleanly and the
// entry fails its check.
#include "archive/core/ZipLister.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/gzip/UnGZip.h"
#include "archive/formats/tar/tests/TarTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReaderRun;
using testing::RunReader;
using testing::TempDir;

std::string Sample() {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i * 31 % 97) + "\n";
    return text;
}

// Lists, tests and extracts bytes as name; the test run's verdicts.
ReaderRun ReadAll(const TempDir& dir, const std::string& name, const std::string& bytes) {
    testing::WriteFile(dir / name, bytes);
    RegisterArchiveFormats();
    TZipLister lister;
    lister.FileSpec = {"*"};
    lister.OnRead = [](TZipCommon&, std::int64_t, int) {};
    lister.SetArchiveFile((dir / name).string());
    lister.Activate();
    TUnGZip reader;
    fs::remove_all(dir / "out");
    RunReader(reader, dir / name, dir / "out");
    TUnGZip tester;
    return RunReader(tester, dir / name, {});
}

bool Failed(const ReaderRun& run) {
    return run.ends.size() == 1 && !run.ends[0].second;
}

class GzipHostile : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(dir / "data.txt", Sample());
        ASSERT_TRUE(testing::Shell("cd '" + dir.path().string() +
                                   "' && gzip -c data.txt > s.gz && compress -c data.txt > s.Z"));
        gz = testing::ReadFile(dir / "s.gz");
        lzw = testing::ReadFile(dir / "s.Z");
    }
    TempDir dir;
    std::string gz, lzw;
};

TEST_F(GzipHostile, EveryTruncationFails) {
    for (const std::string* whole : {&gz, &lzw}) {
        const std::string name = whole == &gz ? "t.gz" : "t.Z";
        for (std::size_t cut = 20; cut + 1 < whole->size(); cut += 41) {
            const ReaderRun run = ReadAll(dir, name, whole->substr(0, cut));
            // A .Z file has no check value: a cut between codes decodes a shorter file.
            if (whole == &gz) {
                EXPECT_TRUE(Failed(run) || run.ends.empty()) << name << cut;
            }
        }
    }
}

TEST_F(GzipHostile, BitFlips) {
    for (const std::string* whole : {&gz, &lzw})
        for (std::size_t at = 0; at < whole->size(); at += 13) {
            std::string damaged = *whole;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
            ReadAll(dir, whole == &gz ? "f.gz" : "f.Z", damaged);
        }
}

TEST_F(GzipHostile, HeaderFieldsPastTheEnd) {
    const std::string fixed = std::string("\x1f\x8b\x08", 3);
    const std::string rest = std::string("\0\0\0\0\0\3", 6);
    // FEXTRA longer than the file; FNAME without its zero byte; FCOMMENT without it.
    for (const std::string& bytes :
         {fixed + "\x04" + rest + "\xff\xff" + std::string(40, 'e'),
          fixed + "\x08" + rest + std::string(5000, 'n'),
          fixed + "\x10" + rest + std::string(100, 'c')}) {
        EXPECT_TRUE(Failed(ReadAll(dir, "h.gz", bytes)));
    }
}

TEST_F(GzipHostile, LzwFlagsAndCodes) {
    // Flags byte: MaxBits 8 and 17, reserved bits.
    for (const unsigned char flags : {0x88, 0x91, 0xB0, 0xD0}) {
        std::string bytes = lzw;
        bytes[2] = static_cast<char>(flags);
        EXPECT_TRUE(Failed(ReadAll(dir, "m.Z", bytes))) << int(flags);
    }
    // A first code above 255, and a code above the next free one (9-bit codes); the
    // zero bytes after them make the file long enough to be taken for a .Z file.
    for (const std::string& codes :
         {std::string("\x00\x03", 2), std::string("\x41\xfe\x03\x00", 4)}) {
        EXPECT_TRUE(Failed(ReadAll(dir, "c.Z", std::string("\x1f\x9d\x90", 3) + codes +
                                              std::string(20, '\0'))));
    }
}

} // namespace
} // namespace qm
