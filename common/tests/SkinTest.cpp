/*
 * Checks how skin settings become colours, fonts and file paths, mostly through tables of input
 * and expected result. The colour tests cover the text forms first, then the readers that look
 * them up in an ini file with a fallback. The folder tests build small skin trees in a temporary
 * folder and follow the search from a skin through its base skins. One test changes the skin name,
 * which is state shared by the process, and sets it back. The last test reads the installed base
 * skin and so needs the QM_BIN_DIR variable.
 */
#include "common/Skin.h"
#include "common/JpegDecoder.h"
#include "platform/FileUtil.h"
#include "platform/ProgramFolder.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::platform::IniFile;
using qm::testing::TempDir;
using qm::testing::WriteFile;
namespace fs = std::filesystem;

TEST(SkinColors, ParseColorTriple) {
    struct Case {
        std::string_view text;
        ColorTriple expected;
    };
    // A single number is a whole colour with red in the low byte: 16711680 is 0xFF0000, which is
    // blue. With commas, a missing part counts as 255, numbers are clamped to 0..255 and
    // unreadable parts give 0; in "1,2,3,4" the third part is "3,4", hence 0. An unknown name
    // starting with cl becomes silver, while other words become black. For clBtnFace the parts
    // come from the low bytes of 0x8000000F, giving 15, 0, 0.
    const Case cases[] = {
        {"", {clWhite, 255, 255, 255}},
        {"255 , 0 , 128", {Rgb(255, 0, 128), 255, 0, 128}},
        {"255", {clRed, 255, 0, 0}},
        {"10,20", {Rgb(10, 255, 255), 10, 255, 255}},
        {"1,2,3,4", {Rgb(1, 2, 0), 1, 2, 0}},
        {"300,-5,x", {Rgb(255, 0, 0), 255, 0, 0}},
        {"16711680", {clBlue, 0, 0, 255}},
        {"clNavy", {clNavy, 0, 0, 128}},
        {"clBtnFace", {clBtnFace, 15, 0, 0}},
        {"clNone", {clNone, 255, 255, 255}},
        {"clPaleRose", {clSilver, 192, 192, 192}},
        {"navy", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColorTriple(c.text), c.expected) << c.text;
}

TEST(SkinColors, ColorFromName) {
    // The lookup expects lower case: "clNavy" gets the silver fallback 0xC0C0C0 here, although
    // ParseColorTriple accepts that spelling. Values are in blue, green, red order, so maroon is
    // 0x000080. Those with the top bit set are system colour indexes.
    const std::pair<std::string_view, TColor> cases[] = {
        {"clnone", 0x1FFFFFFF},          {"clcream", 0xF0FBFF},      {"clmedgray", 0xA4A0A0},
        {"clskyblue", 0xF0CAA6},         {"clmoneygreen", 0xC0DCC0}, {"clmaroon", 0x000080},
        {"clwindow", 0x80000005},        {"clbtnface", 0x8000000F},  {"clappworkspace", 0x8000000C},
        {"clhighlighttext", 0x8000000E}, {"clNavy", 0xC0C0C0},       {"clwindowtext", 0xC0C0C0},
    };
    for (const auto& [name, color] : cases)
        EXPECT_EQ(ColorFromName(name), color) << name;
}

TEST(SkinSettings, Readers) {
    const IniFile ini = IniFile::Parse("[BackgroundColors]\n"
                                       "WindowColor=clNavy\n"
                                       "Top title=10, 20, 30\n"
                                       "Menubar=255\n"
                                       "Empty=\n"
                                       "[TextColors]\n"
                                       "Top title=clBtnFace\n"
                                       "Menubar=1,2,3\n"
                                       "[FontFace]\n"
                                       "Top title=DejaVu Sans\n"
                                       "[FontWeight]\n"
                                       "Top title=1\n"
                                       "Menubar=2\n"
                                       "[FontItalic]\n"
                                       "Top title=1\n"
                                       "Menubar=yes\n");
    // Keys are matched without regard to case.
    EXPECT_EQ(ReadSkinColor("windowcolor", ini, clRed), clNavy);
    EXPECT_EQ(ReadSkinColor("Top title", ini, clRed), Rgb(10, 20, 30));
    EXPECT_EQ(ReadSkinColor("Menubar", ini, clRed), clRed);
    // An empty value counts as missing and yields the fallback, unlike ParseColorTriple, which
    // turns empty text into white.
    EXPECT_EQ(ReadSkinColor("Empty", ini, clBtnFace), clBtnFace);
    EXPECT_EQ(ReadSkinColor("Missing", ini, clBtnFace), clBtnFace);

    EXPECT_EQ(ReadSkinTextColor("Top title", ini), clBtnFace);
    EXPECT_EQ(ReadSkinTextColor("Missing", ini), clBlack);
    // The font takes its colour from the parsed parts, so clBtnFace becomes Rgb(15, 0, 0) here,
    // while ReadSkinTextColor above keeps the system colour.
    EXPECT_EQ(ReadSkinFont("Top title", ini), (SkinFont{Rgb(15, 0, 0), "DejaVu Sans", true, true}));
    // Neither "2" nor "yes" switches bold or italic on; the entry with "1" does.
    EXPECT_EQ(ReadSkinFont("Menubar", ini),
              (SkinFont{Rgb(1, 2, 3), "MS Sans Serif", false, false}));
    EXPECT_EQ(ReadSkinFontFace("Missing", ini), "MS Sans Serif");
    EXPECT_EQ(ReadSkinValue("FontWeight", "Menubar", ini, ""), "2");
}

TEST(SkinFolders, ResolveSkinFileFallsBackThroughTheBaseSkins) {
    TempDir dir;
    const fs::path skins = dir / "Skins";
    // The name says Green but the folder is green, so the link to the next skin must ignore case
    // as well.
    WriteFile(skins / "Blue/settings.ini", "[BaseSkin]\r\nSkin=Green\r\n");
    WriteFile(skins / "Blue/own.jpg", "");
    // Present in both green and base, so the nearer skin has to win.
    WriteFile(skins / "green/shared.jpg", "");
    WriteFile(skins / "green/Case.JPG", "");
    WriteFile(skins / "base/settings.ini", "");
    WriteFile(skins / "base/basic.jpg", "");
    WriteFile(skins / "base/shared.jpg", "");
    // The target outside the skins folder does hold a shared.jpg. Following the link would return
    // that file instead of the one in base.
    WriteFile(skins / "Escape/settings.ini", "[BaseSkin]\nSkin=../outside\n");
    WriteFile(dir / "outside/shared.jpg", "");
    WriteFile(skins / "Empty/settings.ini", "[BaseSkin]\nSkin=\n");
    fs::create_directories(skins / "Plain");

    // A file found nowhere still yields its path in base, as for nowhere.jpg. A skin without
    // settings, with an empty link or without a folder goes straight to base.
    const std::pair<std::string, fs::path> cases[] = {
        {"Blue/own.jpg", skins / "Blue/own.jpg"},
        {"BLUE/Own.JPG", skins / "Blue/own.jpg"},
        {"Blue/shared.jpg", skins / "green/shared.jpg"},
        {"Blue/case.jpg", skins / "green/Case.JPG"},
        {"Blue/basic.jpg", skins / "base/basic.jpg"},
        {"Blue/nowhere.jpg", skins / "base/nowhere.jpg"},
        {"Base/settings.ini", skins / "base/settings.ini"},
        {"Missing/basic.jpg", skins / "base/basic.jpg"},
        {"Plain/shared.jpg", skins / "base/shared.jpg"},
        {"Escape/shared.jpg", skins / "base/shared.jpg"},
        {"Empty/shared.jpg", skins / "base/shared.jpg"},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(ResolveSkinFile(skins / file), expected) << file;
}

TEST(SkinFolders, SkinNamesThatLeaveTheSkinsFolderStandForBase) {
    const fs::path skins = platform::ProgramFolder() / "Skins";
    // Separators, control characters and ".." anywhere in the name, even in "x..y", lead to base.
    // Long names are cut at 50 characters, not bytes: 49 letters and one two-byte é are kept
    // whole, 51 bytes in all.
    const std::pair<std::string, std::string> cases[] = {
        {"Blue Sky", "Blue Sky"},
        {"Base", "Base"},
        {"", "base"},
        {"..", "base"},
        {"../../etc", "base"},
        {"a/b", "base"},
        {"a\\b", "base"},
        {"x\ty", "base"},
        {"x..y", "base"},
        {std::string(60, 'n'), std::string(50, 'n')},
        {std::string(49, 'n') + "\u00e9\u00e9", std::string(49, 'n') + "\u00e9"},
    };
    for (const auto& [name, folder] : cases) {
        SetSkinName(name);
        EXPECT_EQ(GetSkinFolder(), skins / folder) << name;
    }
    // The name outlives this test, so it must not stay at the last table entry.
    SetSkinName("Base");
}

TEST(SkinScaling, ScaleToDesignDpi) {
    // The result is value * 96 / ppi, rounded to nearest with halves up: 21 at 192 gives 10.5 and
    // so 11, and 7 at 120 gives 5.6 and so 6. A ppi of 0 returns the value unchanged instead of
    // dividing.
    const struct {
        int value, ppi, expected;
    } cases[] = {{30, 144, 20}, {25, 120, 20}, {25, 96, 25}, {20, 192, 10},
                 {21, 192, 11}, {7, 120, 6},   {0, 144, 0},  {30, 0, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleToDesignDpi(c.value, c.ppi), c.expected);
}

// The skin installed next to the programs defines what the windows read and its banners
// are valid pictures.
TEST(ShippedSkin, BaseSkinIsComplete) {
    const char* bin = std::getenv("QM_BIN_DIR");
    // Has to stop the test, because a path cannot be built from a null pointer.
    ASSERT_NE(bin, nullptr);
    const fs::path base = fs::path(bin) / "Skins/base";
    const IniFile ini = IniFile::Load(base / "settings.ini");
    for (const char* key :
         {"WindowColor", "StatusBar", "Top title", "Menubar", "ToolBar", "Grid highlight",
          "Column headers", "Group panel", "Grid normal", "Options panel", "Navigation toolbar"})
        EXPECT_TRUE(ini.Read("BackgroundColors", key)) << key;
    for (const char* banner : {"TopLeftGrayWhite.jpg", "MidGrayWhite.jpg", "BottomGrayWhite.jpg"}) {
        const auto data = platform::ReadFileIfExists(base / banner);
        // Has to stop the test too, as the next line dereferences the data.
        ASSERT_TRUE(data) << banner;
        EXPECT_TRUE(DecodeJpeg(*data)) << banner;
    }
}
