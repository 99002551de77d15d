/*
 * Turns a site name into paths below the program folder, passing each name through one check
 * first. SiteDataFolder builds on SiteFolder, so a refused name gives an empty result in both.
 */
#include "platform/SiteName.h"

namespace qm::platform {

bool IsValidSiteName(std::string_view site) {
    // ".." is refused anywhere in the name, so "a..b" fails too. Bytes from 0x80 up pass, which
    // admits UTF-8 names.
    if (site.empty() || site == "." || site.find("..") != std::string_view::npos) return false;
    for (const char c : site) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

std::optional<std::filesystem::path> SiteFolder(const std::filesystem::path& programFolder,
                                                std::string_view site) {
    if (!IsValidSiteName(site)) return std::nullopt;
    // The check matters for this join: appending a path that starts with '/' would replace the
    // program folder instead of extending it.
    return programFolder / kSitesFolder / site;
}

std::optional<std::filesystem::path> SiteDataFolder(const std::filesystem::path& programFolder,
                                                    std::string_view site) {
    auto folder = SiteFolder(programFolder, site);
    if (folder) *folder /= kSiteDataFolder;
    return folder;
}

} // namespace qm::platform
