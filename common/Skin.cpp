/*
 * Finds the files of the current skin and reads colours and fonts from its settings. The name is
 * one shared string from which GetSkinFolder works out the folder afresh, so SetSkinName must run
 * before settings are loaded. LoadSkinSettings lets ResolveSkinFile choose the file and returns an
 * IniFile, which the caller passes to the Read functions. An unusable name leads to the base skin,
 * and a FileError to empty settings.
 */
#include "common/Skin.h"

#include "platform/FileUtil.h"
#include "platform/PathNoCase.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

#include <cmath>

namespace qm {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kBaseSkin = "base";
constexpr std::string_view kSettingsFile = "settings.ini";

std::string& CurrentSkinName() {
    // Built on first use, so code running during static initialization can already set or read the
    // name.
    static std::string name = "Base";
    return name;
}

// A skin name must name one folder inside "Skins".
bool IsUsableSkinName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool Exists(const fs::path& path) {
    return platform::FindPathNoCase(path).has_value();
}

platform::IniFile LoadIniOrEmpty(const fs::path& path) {
    try {
        return platform::IniFile::Load(platform::FindPathNoCase(path).value_or(path));
    } catch (const platform::FileError&) {
        return {};
    }
}
} // namespace

void SetSkinName(std::string_view name) {
    // Cut after 50 characters, not inside one.
    size_t end = 0;
    for (size_t characters = 0; end < name.size(); ++end) {
        // UTF-8 continuation bytes have the top bits 10 and do not count. The 51st starting byte
        // stops the loop, so 60 ASCII letters are cut at end = 50.
        const bool starts = (static_cast<unsigned char>(name[end]) & 0xC0) != 0x80;
        if (starts && characters++ == kMaxSkinNameLength) break;
    }
    CurrentSkinName() = std::string(name.substr(0, end));
}

const std::string& SkinName() {
    return CurrentSkinName();
}

fs::path GetSkinFolder() {
    const std::string& name = SkinName();
    return platform::ProgramFolder() / "Skins" /
           (IsUsableSkinName(name) ? name : std::string(kBaseSkin));
}

fs::path ResolveSkinFile(const fs::path& path) {
    if (const auto found = platform::FindPathNoCase(path)) return *found;
    const fs::path folder = path.parent_path();
    const fs::path skins = folder.parent_path();
    const fs::path name = path.filename();
    if (Exists(folder / kSettingsFile)) {
        // Only one level of BaseSkin is followed: the named skin's own settings.ini is not asked
        // for a further one.
        const std::string base = platform::ToLowerAscii(
            LoadIniOrEmpty(folder / kSettingsFile).ReadString("BaseSkin", "Skin", ""));
        // The name comes from a file and becomes part of a path, so it must pass the same test as
        // the program's skin name.
        if (IsUsableSkinName(base)) {
            if (const auto found = platform::FindPathNoCase(skins / base / name)) return *found;
        }
    }
    return platform::FindPathNoCase(skins / kBaseSkin / name).value_or(skins / kBaseSkin / name);
}

platform::IniFile LoadSkinSettings() {
    // When the skin has no settings.ini there is no BaseSkin to read, so the base skin's file is
    // used directly.
    return LoadIniOrEmpty(ResolveSkinFile(GetSkinFolder() / kSettingsFile));
}

std::string ReadSkinValue(std::string_view section, std::string_view key,
                          const platform::IniFile& ini, std::string_view defaultValue) {
    return ini.ReadString(section, key, defaultValue);
}

TColor ReadSkinColor(std::string_view key, const platform::IniFile& ini, TColor defaultColor) {
    const std::string text = platform::ToLowerAscii(ini.ReadString("BackgroundColors", key, ""));
    if (text.empty()) return defaultColor;
    // The default covers only a missing or empty value; other text is left to ParseColorTriple.
    return ParseColorTriple(text).color;
}

TColor ReadSkinTextColor(std::string_view key, const platform::IniFile& ini) {
    return ParseColorTriple(ini.ReadString("TextColors", key, "0,0,0")).color;
}

std::string ReadSkinFontFace(std::string_view key, const platform::IniFile& ini) {
    return ini.ReadString("FontFace", key, "MS Sans Serif");
}

SkinFont ReadSkinFont(std::string_view key, const platform::IniFile& ini) {
    const ColorTriple c = ParseColorTriple(ini.ReadString("TextColors", key, "0,0,0"));
    SkinFont font;
    font.color = Rgb(c.red, c.green, c.blue);
    font.name = ReadSkinFontFace(key, ini);
    font.bold = ini.ReadString("FontWeight", key, "") == "1";
    font.italic = ini.ReadString("FontItalic", key, "") == "1";
    return font;
}

int ScaleToDesignDpi(int value, int pixelsPerInch) {
    if (pixelsPerInch <= 0) return value;
    // Fractions above 0.01 round up and whole results stay: 20 at 144 pixels per inch gives 13.33
    // + 0.49 = 13.82, so 14, while at 120 it gives 16.49, so 16.
    return static_cast<int>(std::nearbyint(value * 96.0 / pixelsPerInch + 0.49));
}

} // namespace qm
