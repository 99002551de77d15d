/*
 * Checks that TUnArc copes with damaged ARC archives and names the fault. Two tests let the arc
 * tool make an archive and pass it to the shared damage helpers; the last one builds its entries
 * byte by byte with Entry, so that one decoder fault at a time is met.
 */
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/testing/DamageTable.h"
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Le;
using testing::ReaderRun;
using testing::RunReader;

// One ARC entry: its 29-byte header and data.
std::string Entry(int method, const std::string& name, const std::string& data,
                  std::uint32_t unpacked) {
    // Marker and method take 2 bytes and the zero-padded name 13, which gives 15; the packed size,
    // three 16-bit zeros (the CRC among them) and the unpacked size bring it to 29.
    std::string out = "\x1A" + std::string(1, char(method)) + name;
    out.resize(15, '\0');
    return out + Le(std::uint32_t(data.size()), 4) + Le(0, 2) + Le(0, 2) + Le(0, 2) +
           Le(unpacked, 4) + data;
}

class ArcHostileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(ArcHostileTest, CutAndFlippedArchivesEnd) {
    QM_REQUIRE_TOOL("arc");
    fs::create_directories(dir / "src");
    testing::WriteFile(dir / "src/a.txt", std::string(200, 'a') + "crunch crunch crunch");
    testing::WriteFile(dir / "src/z.bin", std::string(400, '\0'));
    for (const char* command : {"a", "aq"}) {
        ASSERT_EQ(testing::Shell(dir / "src", std::string("arc ") + command +
                                                  " ../small.arc a.txt z.bin"),
                  0);
        testing::TestDamagedCopies<TUnArc>(dir / "small.arc", dir.path());
        // arc would add to an archive that is already there, so the next command needs a fresh
        // one.
        fs::remove(dir / "small.arc");
    }
}

TEST_F(ArcHostileTest, NoDamagedCopyPassesWithLessThanItHolds) {
    QM_REQUIRE_TOOL("arc");
    testing::WriteNoiseFiles(dir / "src", 5, 700);
    ASSERT_EQ(testing::Shell(dir / "src", "arc a ../five.arc f1 f2 f3 f4 f5"), 0);
    testing::DamageSpots spots;
    spots.flipAt = 0;   // the marker
    spots.cutAt = 10;
    // The packed size fills bytes 15 to 18, low byte first, so one more in byte 16 means 256 more.
    spots.sizeAt = 16;  // the packed size grows by 256
    testing::CheckArchiveDamage(dir / "five.arc", 5, spots, dir.path(), [](const fs::path& copy) {
        return testing::PeerVerdict("arc t \"$0\"", copy, [](const std::string& line) {
            return line.rfind("Testing file:", 0) == 0 && line.find("okay") != std::string::npos;
        });
    });
}

// Damaged squeeze trees and LZW streams end the entry with their message.
TEST_F(ArcHostileTest, CraftedTreesAndCodes) {
    // In the second row the tree has one node, so child 5 does not exist. In the third, the bytes
    // form 0x025861, low bits first: the low 9 bits give 97, the next 9 give 300. The last row's
    // first byte, 0x0D, is its 13 bits.
    const struct {
        const char* what;
        std::string entry;
        const char* error;
    } rows[] = {
        {"257 nodes", Entry(4, "T", Le(257, 2), 10), "25152 T"},
        {"child past the nodes", Entry(4, "T", Le(1, 2) + Le(5, 2) + Le(0xFFFF, 2), 10),
         "25152 T"},
        // 'a' then 300 while 257 is the next free entry (9-bit codes).
        {"code past the free entry", Entry(9, "T", "\x61\x58\x02", 10), "25153 T"},
        {"method 8 of 13 bits", Entry(8, "T", "\x0D\x61\x00", 10), "25134 T"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testing::WriteFile(dir / "t.arc", Entry(2, "OK", "ok", 2) + row.entry + "\x1A");
        TUnArc reader;
        const ReaderRun run = RunReader(reader, dir / "t.arc");
        // The sound entry in front has its own verdict, so the crafted one is second. The first is
        // not checked, as Entry writes 0 for the CRC whatever the data.
        ASSERT_EQ(run.verdicts.size(), 2u);
        EXPECT_FALSE(run.verdicts[1].second);
        EXPECT_EQ(run.errors, std::vector<std::string>{row.error});
    }
}

} // namespace
} // namespace qm
