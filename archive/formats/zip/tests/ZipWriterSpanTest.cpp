// The zip writer on removable media: the finished archive goes over the disks of a
// fake drive, its temporary archive is discarded, and a refused disk counts no file written.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"
#include "platform/testing/FakeDrive.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qm {
namespace {

class ZipWriterSpanTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src");
        fs::create_directories(dir_ / "tmp");
        for (int i = 0; i < 3; ++i)
            WriteFile(dir_ / "src" / ("f" + std::to_string(i) + ".bin"),
                      testing::NoiseBytes(25000, static_cast<std::uint32_t>(i + 1)));
        for (int i = 0; i < 3; ++i)
            drive_.AddDisk(40000, 0x7000u + static_cast<std::uint32_t>(i));
        drive_.Insert(0);
    }
    // A writer of drive_'s archive that puts the disks in as they are asked for, until
    // refuseFrom (a volume number) when given.
    testing::WriterRun Write(int refuseFrom = 0) {
        TZip zip;
        zip.DiskManager.SetVolumes(drive_);
        zip.SetTempDir((dir_ / "tmp").string());
        zip.OnInsertDisk = [&](TZipCommon&, const std::string& number, bool& cancel) {
            const int volume = std::stoi(number);
            questions_.push_back(number);
            cancel = (refuseFrom > 0 && volume >= refuseFrom) || volume > drive_.DiskCount() ||
                     questions_.size() > 10;
            if (!cancel) drive_.Insert(volume - 1);
        };
        return RunWriter(zip, drive_.Drive() / "x.zip", dir_ / "src", {"*.bin"});
    }

    testing::TempDir dir_;
    testing::FakeDrive drive_{dir_ / "fd"};
    std::vector<std::string> questions_;
};

TEST_F(ZipWriterSpanTest, ThreeDisksJoinWithThePeer) {
    QM_REQUIRE_TOOL("zip");
    QM_REQUIRE_TOOL("unzip");
    const auto run = Write();
    EXPECT_EQ(run.result, 3);
    EXPECT_EQ(run.errors, std::vector<int>{});
    EXPECT_EQ(questions_, (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    const fs::path set = dir_ / "set";
    fs::create_directories(set);
    for (int disk = 0; disk < 3; ++disk) {
        char name[16];
        std::snprintf(name, sizeof name, "x.z%02d", disk + 1);
        fs::copy_file(drive_.Disk(disk).Folder / "x.zip", set / (disk == 2 ? std::string("x.zip") : name));
    }
    const fs::path joined = dir_ / "joined.zip";
    ASSERT_EQ(testing::RunCommand({"zip", "-q", "-s", "0", (set / "x.zip").string(), "--out",
                                   joined.string()})
                  .exitCode,
              0);
    EXPECT_EQ(testing::RunCommand({"unzip", "-tq", joined.string()}).exitCode, 0);
    EXPECT_TRUE(testing::RunCommand({"unzip", "-p", joined.string(), "f1.bin"}).output ==
                ReadFile(dir_ / "src" / "f1.bin"));
}

TEST_F(ZipWriterSpanTest, ARefusedDiskCountsNoFile) {
    const auto run = Write(3);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

} // namespace
} // namespace qm
