// Archives that cannot be spread over disks are refused before any disk is asked for
// or written: damaged, cut short, lying about their directory, or not single-file.
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/tests/DiskSpanRig.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace qm {
namespace {

namespace fs = std::filesystem;

class DiskSpanHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.AddDisks(1, 1 << 20);
        QM_REQUIRE_TOOL("zip");
        fs::create_directories(dir / "src");
        testing::WriteFile(dir / "src/a.txt", "alpha alpha alpha\n");
        testing::WriteFile(dir / "src/b.bin", testing::NoiseBytes(300, 2));
        ASSERT_EQ(testing::RunCommand({"sh", "-c", "cd \"$0\" && exec zip -q -X -0 \"$@\"",
                                       (dir / "src").string(), (dir / "s.zip").string(), "a.txt",
                                       "b.bin"})
                      .exitCode,
                  0);
        good = testing::ReadFile(dir / "s.zip");
    }
    // Spreads bytes; what was written is taken off the disk again.
    bool Spread(const std::string& bytes) {
        const auto stream = testing::MemoryWith(bytes);
        const bool spread = rig.Spread(*stream);
        fs::remove(rig.Archive());
        return spread;
    }
    std::size_t EndAt() const { return good.rfind("PK\5\6"); }
    std::size_t DirectoryAt() const { return good.find("PK\1\2"); }

    testing::TempDir dir;
    testing::SpanRig rig{dir / "fd"};
    std::string good;
};

TEST_F(DiskSpanHostileTest, DamagedArchivesAreRefused) {
    ASSERT_TRUE(Spread(good));
    const auto patched = [this](std::size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a zip archive", std::string(500, 'x')},
        {"spread already", patched(EndAt() + 4, std::string("\1\0\1\0", 4))},
        {"directory offset past the end", patched(EndAt() + 16, "\xF0\xFF\0\0")},
        {"directory offset of a Zip64 archive", patched(EndAt() + 16, "\xFF\xFF\xFF\xFF")},
        {"more entries counted than recorded", patched(EndAt() + 8, std::string("\3\0\3\0", 4))},
        {"fewer entries counted than recorded", patched(EndAt() + 8, std::string("\1\0\1\0", 4))},
        {"no local header where the directory points", patched(0, "PX")},
        {"a directory record that does not classify", patched(DirectoryAt(), "PX")},
        {"packed size past the directory", patched(DirectoryAt() + 20, "\xFF\xFF\0\0")},
        {"name running past the directory", patched(DirectoryAt() + 28, "\xFF\x7F")},
        {"local offset past the directory", patched(DirectoryAt() + 42, "\xFF\xFF\0\0")},
        {"entry on a second disk", patched(DirectoryAt() + 34, std::string("\1\0", 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(Spread(c.bytes));
    }
    // Refused before any question, report or volume.
    EXPECT_EQ(rig.questions, std::vector<std::string>{});
    EXPECT_EQ(rig.errors, std::vector<std::string>{});
    EXPECT_EQ(rig.drive.Disk(0).LabelChanges, 1);
}

TEST_F(DiskSpanHostileTest, CutAndFlippedArchives) {
    for (std::size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(Spread(good.substr(0, size))) << "cut at " << size;
    // A flipped byte either leaves an archive that can be spread or is refused;
    // nothing asks for a second disk of a 1 MB one.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x41);
        Spread(flipped);
    }
    EXPECT_EQ(rig.questions, std::vector<std::string>{});
}

} // namespace
} // namespace qm
