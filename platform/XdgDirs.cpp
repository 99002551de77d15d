/*
 * Resolves the XDG base folders from the environment at every call, keeping nothing between calls;
 * two helpers, one for a single folder and one for a colon-separated list, serve the four public
 * functions.
 */
#include "platform/XdgDirs.h"

#include <cstdlib>
#include <string_view>

namespace qm::platform {

namespace {
// Only absolute paths count; a relative one in the environment is ignored.
std::filesystem::path HomeFolder(const char* variable, std::string_view fallbackUnderHome) {
    // An empty or relative value falls through to HOME. HOME needs only to be non-empty; without
    // it the result is, for example, /tmp/.config.
    if (const char* own = std::getenv(variable); own && *own == '/') return own;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallbackUnderHome;
}

std::vector<std::filesystem::path> FolderList(const char* variable,
                                              std::vector<std::filesystem::path> fallback) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return fallback;
    std::vector<std::filesystem::path> folders;
    std::string_view rest = value;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        if (!item.empty() && item.front() == '/') folders.emplace_back(item);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // The fallback serves only an unset or empty variable: "/a::b:/c" gives /a and /c, and
    // relative items alone give an empty list.
    return folders;
}
} // namespace

std::filesystem::path XdgConfigHome() {
    return HomeFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path XdgDataHome() {
    return HomeFolder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::filesystem::path> XdgConfigDirs() {
    return FolderList("XDG_CONFIG_DIRS", {"/etc/xdg"});
}

std::vector<std::filesystem::path> XdgDataDirs() {
    return FolderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

} // namespace qm::platform
