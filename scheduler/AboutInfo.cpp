/*
 * Reads the build number from the program file and the home site from an INI file, falling back on
 * the caller's address when reading throws.
 */
#include "scheduler/AboutInfo.h"

#include "common/Settings.h"
#include "common/Utilities.h"

namespace qm {

std::string AboutBuildLine(const std::filesystem::path& programFile) {
    std::string productVersion, fileVersion;
    // Both strings are filled, but only the file version is shown.
    GetVersionInfo(programFile, productVersion, fileVersion);
    return "Windows 95, 98, NT, 2000 and XP - Build " + fileVersion;
}

std::string HomeSiteAddress(const std::filesystem::path& programFolder,
                            std::string_view defaultAddress) {
    try {
        return ReadIniValue(programFolder / kAboutIniFile, "Control", "HomeSite", defaultAddress);
    } catch (const std::exception&) {
        return std::string(defaultAddress);
    }
}

} // namespace qm
