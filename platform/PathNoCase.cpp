/*
 * Resolves a path by recursion: the parent is found first, then its folder is scanned for a name
 * that differs only in case. A path that exists as written is returned at once, without a scan.
 */
#include "platform/PathNoCase.h"

#include "platform/Text.h"

namespace qm::platform {

namespace fs = std::filesystem;

std::optional<fs::path> FindPathNoCase(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return path;
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (parent == path) return std::nullopt;
    const auto folder = FindPathNoCase(parent);
    if (!folder) return std::nullopt;
    // Needed only when the parent was found under another spelling; otherwise the first test has
    // covered this name.
    if (folder != parent && fs::exists(fs::symlink_status(*folder / name, ec)))
        return *folder / name;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualsNoCase(it->path().filename().string(), name.string())) return it->path();
    }
    return std::nullopt;
}

} // namespace qm::platform
