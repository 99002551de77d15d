#pragma once
// The texts of the about box: the build line and the home site's address.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// The INI file of the program folder that may name another home site.
inline constexpr std::string_view kAboutIniFile = "VornDeal.ini";

// "Windows 95, 98, NT, 2000 and XP - Build " + the file version of programFile (empty
// when it carries no version note).
std::string AboutBuildLine(const std::filesystem::path& programFile);

// [Control] HomeSite of the program folder's VornDeal.ini; defaultAddress when the
// file, the key or a readable file is missing.
std::string HomeSiteAddress(const std::filesystem::path& programFolder,
                            std::string_view defaultAddress);

} // namespace qm
