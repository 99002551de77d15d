#pragma once
// Skins: a folder "Skins/<name>" under the program folder holding "settings.ini" with
// the colours and fonts of the user-interface elements, and the banner pictures. A
// file missing from a skin comes from the skin its [BaseSkin] names, else from "base".
#include "common/Color.h"
#include "platform/IniFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

inline constexpr size_t kMaxSkinNameLength = 50;

// The program's skin name, cut to 50 characters. Read by each main window at start-up.
void SetSkinName(std::string_view name);
const std::string& SkinName();

// Program folder + "Skins/" + skin name. A name that could leave the Skins folder
// (a path separator, "..", a control character) or an empty one stands for "base".
std::filesystem::path GetSkinFolder();

// The file to use for `path`, a file in some skin's folder: the file itself, else the
// same file of the skin named by [BaseSkin] Skin of the folder's "settings.ini", else
// the file in "base" (which need not exist). Names match without regard to case.
std::filesystem::path ResolveSkinFile(const std::filesystem::path& path);

// The current skin's "settings.ini", resolved through the base skins. A file that is
// missing or cannot be read gives no keys, so every reader returns its default.
platform::IniFile LoadSkinSettings();

// A skin's font: what ReadSkinFont sets on a control's font.
struct SkinFont {
    TColor color = clBlack;
    std::string name = "MS Sans Serif";
    bool bold = false;
    bool italic = false;
    bool operator==(const SkinFont&) const = default;
};

std::string ReadSkinValue(std::string_view section, std::string_view key,
                          const platform::IniFile& ini, std::string_view defaultValue);
// [BackgroundColors] key; the default when the key is missing or empty.
TColor ReadSkinColor(std::string_view key, const platform::IniFile& ini, TColor defaultColor);
// [TextColors] key (default "0,0,0"); colour names keep their meaning, system colours too.
TColor ReadSkinTextColor(std::string_view key, const platform::IniFile& ini);
// [FontFace] key, default "MS Sans Serif".
std::string ReadSkinFontFace(std::string_view key, const platform::IniFile& ini);
// Colour from the red, green and blue of [TextColors] key (so a system colour name gives
// an ordinary colour made of its bytes), face, and style from [FontWeight] and
// [FontItalic] key being exactly "1".
SkinFont ReadSkinFont(std::string_view key, const platform::IniFile& ini);

// A size designed at 96 pixels per inch for a screen of `pixelsPerInch`: v * 96 / ppi +
// 0.49, rounded to nearest with halves to even.
int ScaleToDesignDpi(int value, int pixelsPerInch);

} // namespace qm
