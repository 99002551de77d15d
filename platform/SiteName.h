#pragma once
// A site's folder under the program folder: "Sites/<site>", with its log database in
// "Sites/<site>/Data". Site names come from the product's tables and from callers, so
// a name that would reach outside its own folder under "Sites" is refused.
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::platform {

inline constexpr std::string_view kSitesFolder = "Sites";
inline constexpr std::string_view kSiteDataFolder = "Data";

// False for an empty name, ".", a name holding "..", '/', '\\' or a control character.
bool IsValidSiteName(std::string_view site);

// programFolder/Sites/<site>; empty when the name is refused.
std::optional<std::filesystem::path> SiteFolder(const std::filesystem::path& programFolder,
                                                std::string_view site);
// programFolder/Sites/<site>/Data; empty when the name is refused.
std::optional<std::filesystem::path> SiteDataFolder(const std::filesystem::path& programFolder,
                                                    std::string_view site);

} // namespace qm::platform
