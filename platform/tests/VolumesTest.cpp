/*
 * Checks how a block device is classed as a floppy from its major number, removable flag and size
 * in sectors.
 */
#include "platform/Volumes.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(VolumesTest, OnlyFloppyClassMediaAreRemovable) {
    struct Case {
        const char* label;
        unsigned major;
        bool removable;
        std::uint64_t sectors;
        bool floppy;
    };
    // Sectors are 512 bytes, so 2880 make the 1.44 MB disk. Major 2 counts whatever its size; the
    // other devices must be removable, hold a medium and have no more than 5760 sectors, which is
    // why 5761 fails.
    const Case cases[] = {
        {"floppy driver, 1.44 MB", 2, true, 2880, true},
        {"floppy driver, size unknown", 2, false, 0, true},
        {"diskette drive on USB, 720 KB", 8, true, 1440, true},
        {"diskette drive on USB, 2.88 MB", 8, true, 5760, true},
        {"memory stick", 8, true, 30'000'000, false},
        {"card reader with a small card", 179, true, 5761, false},
        {"removable device without medium", 8, true, 0, false},
        {"fixed disk", 8, false, 2880, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFloppyClass(c.major, c.removable, c.sectors), c.floppy) << c.label;
}

} // namespace
} // namespace qm::platform
