/*
 * Runs PrepareDrive against volumes with scripted answers, so that unreadable and write-protected
 * drives can be tried without real hardware. The fixture hands these volumes to the component's
 * DiskManager and collects every error report as a pair of file name and code. Its tests set the
 * failure counters or the question handlers, call PrepareDrive, and then compare the recorded
 * drive data, the logged calls and the reports. The last two tests do without the fixture: one
 * reads numbers out of label texts, the other asks the real system about its temporary folder.
 */
#include "archive/core/LocalFiles.h"
#include "archive/core/ZipCommon.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qm {
namespace {

// Volumes whose answers the test scripts: so many failed queries first, then a volume.
class ScriptedVolumes : public platform::Volumes {
public:
    // Logs the path before deciding, so failed queries are logged too. With unreadable = 2 the
    // first two calls fail and the third returns info.
    std::optional<platform::VolumeInfo> Query(const std::filesystem::path& path) override {
        queried.push_back(path.string());
        if (unreadable > 0) {
            --unreadable;
            return std::nullopt;
        }
        return info;
    }
    bool AcceptsWrites(const std::filesystem::path& folder) override {
        writeChecks.push_back(folder.string());
        if (readOnly > 0) {
            --readOnly;
            return false;
        }
        return true;
    }
    platform::VolumeInfo info;
    int unreadable = 0;
    int readOnly = 0;
    std::vector<std::string> queried, writeChecks;
};

class PrepareDrive : public ::testing::Test {
protected:
    PrepareDrive() {
        volumes.info.MountPoint = "/media/stick";
        volumes.info.Label = "PKBACK# 012";
        volumes.info.Serial = 0x1234ABCD;
        volumes.info.FileSystem = "vfat";
        volumes.info.Kind = platform::DriveKind::Removable;
        volumes.info.FreeBytes = 1000;
        volumes.info.TotalBytes = 4000;
        c.DiskManager.SetVolumes(volumes);
        c.OnError = [this](TZipCommon&, const std::string& fileName, const std::string&,
                           const std::string& volume, int code) {
            EXPECT_EQ(volume, "0");
            reports.emplace_back(fileName, code);
        };
    }
    // Declared before c, so it is destroyed after it. Tests change this object after SetVolumes
    // and the manager sees the change, so it has to stay alive as long as c.
    ScriptedVolumes volumes;
    TZipCommon c;
    std::vector<std::pair<std::string, int>> reports;
};

TEST_F(PrepareDrive, RecordsWhatItFoundAboutTheVolume) {
    ASSERT_TRUE(c.PrepareDrive("/media/stick/a.zip", ""));
    const TDiskManager& d = c.DiskManager;
    EXPECT_EQ(d.Root, "/media/stick/");
    // The digits are read as decimal despite the leading zero: 012 gives 12, not the octal 10.
    EXPECT_EQ(d.LabelNumber, 12);
    EXPECT_EQ(d.SerialText, "1234ABCD");
    EXPECT_EQ(d.DriveType, 2);
    EXPECT_EQ(d.DriveTypeName, "Unknown");
    EXPECT_EQ(d.FreeSpace, 1000u);
    EXPECT_EQ(volumes.queried.front(), "/media/stick");
    // An empty second argument names no folder to write to, so the write check must not run.
    EXPECT_TRUE(volumes.writeChecks.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(PrepareDrive, ReadingFromReadOnlyMediaNeedsNoWriteTest) {
    // Far more refusals than the test can use up, so a write check would fail whenever it was
    // made.
    volumes.readOnly = 100;
    volumes.info.ReadOnly = true;
    EXPECT_TRUE(c.PrepareDrive("/media/cd/a.zip", ""));
    EXPECT_TRUE(volumes.writeChecks.empty());
    // Writing there is refused, without a question: 25171.
    EXPECT_FALSE(c.PrepareDrive("/media/cd/a.zip", "/media/cd"));
    EXPECT_EQ(volumes.writeChecks, std::vector<std::string>{"/media/cd"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(std::string("/media/cd"), int(msgWriteProtected)));
}

TEST_F(PrepareDrive, QuestionsRetryUntilAnsweredWithAbort) {
    volumes.unreadable = 2;
    volumes.readOnly = 1;
    int notReady = 0, protectedAsked = 0;
    c.OnDiskInDrvErr = [&](TZipCommon&, bool& abort) {
        // abort arrives as true, so a handler has to clear it to get another try; one that does
        // nothing cancels.
        EXPECT_TRUE(abort);
        ++notReady;
        abort = false;
    };
    c.OnDiskWriteProtectErr = [&](TZipCommon&, bool& abort) {
        ++protectedAsked;
        abort = false;
    };
    // Two failed queries bring two questions and the third query succeeds; then one refused write
    // brings one question and the second check passes.
    EXPECT_TRUE(c.PrepareDrive("/media/stick/a.zip", "/out"));
    EXPECT_EQ(notReady, 2);
    EXPECT_EQ(protectedAsked, 1);
    EXPECT_TRUE(reports.empty());

    volumes.unreadable = 1;
    c.OnDiskInDrvErr = [](TZipCommon&, bool&) {};
    EXPECT_FALSE(c.PrepareDrive("/media/stick/a.zip", ""));
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::string, int>>{{"/media/stick", msgUserCanceled}}));
}

TEST_F(PrepareDrive, WithoutQuestionsAnUnreadableVolumeIsNotAccessible) {
    // With no OnDiskInDrvErr handler there is nobody to ask, so the first failure is final and has
    // its own code instead of msgUserCanceled.
    volumes.unreadable = 1;
    EXPECT_FALSE(c.PrepareDrive("/media/stick/a.zip", ""));
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::string, int>>{{"/media/stick", msgNotAccessible}}));
}

TEST(LabelNumbers, OnlyDigitsAfterTheLastMarkerCount) {
    EXPECT_EQ(TDiskManager::LabelNumberOf("PKBACK# 001"), 1);
    EXPECT_EQ(TDiskManager::LabelNumberOf("PKBACK# "), 0);
    // One character that is no digit voids the whole number: the result is 0, not the leading 1.
    EXPECT_EQ(TDiskManager::LabelNumberOf("PKBACK# 1x"), 0);
    EXPECT_EQ(TDiskManager::LabelNumberOf("PKBACK# 3 PKBACK# 44"), 44);
    EXPECT_EQ(TDiskManager::LabelNumberOf("DATA"), 0);
}

TEST(SystemVolumes, TheTemporaryFolderIsReadableAndWriteable) {
    TZipCommon c;
    const std::string temp = GetSystemTempDir();
    ASSERT_TRUE(c.PrepareDrive(temp + "a.zip", temp));
    EXPECT_GT(c.DiskManager.TotalSpace, 0u);
    // The serial depends on the machine, so only its fixed width of eight characters is checked.
    EXPECT_EQ(c.DiskManager.SerialText.size(), 8u);
    EXPECT_FALSE(c.DiskManager.Root.empty());
}

} // namespace
} // namespace qm
