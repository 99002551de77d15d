/*
 * Tests product settings, INI values and saved form placement against real files in a temporary
 * folder. The fixture points QUILLMARK_REGISTRY at a registry file in that folder, so what one
 * test writes is not seen by the next. The placement test goes through the same settings and also
 * needs a running QApplication.
 */
#include "common/Settings.h"
#include "common/FormPlacement.h"
#include "platform/FileUtil.h"
#include "platform/testing/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qm;
using qm::testing::TempDir;

namespace {
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUILLMARK_REGISTRY", (dir_ / "registry.reg").c_str(), 1); }
    // Runs before dir_ is destroyed, so the variable does not go on naming a deleted folder.
    void TearDown() override { ::unsetenv("QUILLMARK_REGISTRY"); }
    TempDir dir_;
};
} // namespace

TEST_F(SettingsTest, ProductSettingsAreTrimmedAndDefaulted) {
    EXPECT_EQ(ReadProductSetting("QTRMControl", "Skin", "Base"), "Base");
    WriteProductSetting("QTRMControl", "Skin", "  Blue Sky \t");
    // Names are matched without regard to case, and the blanks are trimmed on reading: the raw
    // value checked next still has them.
    EXPECT_EQ(ReadProductSetting("qtrmcontrol", "skin", "Base"), "Blue Sky");
    EXPECT_EQ(ReadMachineRegString("SOFTWARE\\Quillmark\\QTRMControl", "Skin", ""),
              "  Blue Sky \t");
}

TEST_F(SettingsTest, UnwritableRegistryIsIgnoredAndReadsGiveDefaults) {
    ::setenv("QUILLMARK_REGISTRY", "/proc/quillmark/registry.reg", 1);
    // Folders cannot be created under /proc, even by root, so this write fails and must do so
    // quietly.
    WriteProductSetting("QTRMControl", "Skin", "Blue");
    EXPECT_EQ(ReadProductSetting("QTRMControl", "Skin", "Base"), "Base");
}

TEST_F(SettingsTest, ReadIniValue) {
    // The Windows line ends must not become part of the value.
    qm::testing::WriteFile(dir_ / "VornDeal.ini", "[Control]\r\nHomeSite=http://example.org\r\n");
    EXPECT_EQ(ReadIniValue(dir_ / "VornDeal.ini", "control", "homesite", ""), "http://example.org");
    EXPECT_EQ(ReadIniValue(dir_ / "VornDeal.ini", "Control", "Other", "dflt"), "dflt");
    EXPECT_EQ(ReadIniValue(dir_ / "missing.ini", "Control", "HomeSite", "dflt"), "dflt");
    std::filesystem::create_directory(dir_ / "dir.ini");
    // A directory exists but cannot be read as a file, so it throws, while the missing file above
    // gives the default.
    EXPECT_THROW(ReadIniValue(dir_ / "dir.ini", "Control", "HomeSite", ""),
                 qm::platform::FileError);
}

TEST_F(SettingsTest, FormPlacementRoundTrip) {
    // QApplication keeps references to argc and argv, so they are declared first and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QSize screen = QGuiApplication::primaryScreen()->size();

    QWidget saved;
    saved.resize(320, 240);
    saved.move(50, 60);
    SaveFormPlacement(&saved, "Bellcrate");
    EXPECT_EQ(ReadProductSetting("QTRMControl", "Bellcrate_Width", ""), "320");
    EXPECT_EQ(ReadProductSetting("QTRMControl", "Bellcrate_Top", ""), "60");

    QWidget restored;
    // A size unlike the saved one, so the check below can pass only if the restore worked.
    restored.resize(100, 100);
    RestoreFormPlacement(&restored, "Bellcrate");
    EXPECT_EQ(restored.size(), QSize(320, 240));
    EXPECT_EQ(restored.pos(), QPoint(50, 60));

    // A stored size equal to the screen's stands for a maximized window.
    WriteProductSetting("QTRMControl", "Bellcrate_Width", std::to_string(screen.width()));
    WriteProductSetting("QTRMControl", "Bellcrate_Height", std::to_string(screen.height()));
    QWidget maximized;
    RestoreFormPlacement(&maximized, "Bellcrate");
    EXPECT_TRUE(maximized.windowState() & Qt::WindowMaximized);

    // Both calls must accept a missing form.
    SaveFormPlacement(nullptr, "Bellcrate");
    RestoreFormPlacement(nullptr, "Bellcrate");
}
