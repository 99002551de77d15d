/*
 * Walks the PATH folders in order and returns the first regular file that this process may
 * execute.
 */
#include "platform/PathSearch.h"

#include <cstdlib>
#include <unistd.h>

namespace qm::platform {

std::optional<std::filesystem::path> FindOnPath(std::string_view program) {
    if (program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const auto dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // Empty entries are skipped: "/a::/b" searches /a and /b.
        if (dir.empty()) continue;
        auto candidate = std::filesystem::path(dir) / program;
        std::error_code ec;
        // access alone would accept a folder too, since its execute bit means search.
        if (std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace qm::platform
