/*
 * Joins, cuts and steps through remote paths as plain text, without asking the server. The one
 * state is the caller's WalkState, which NextWalkPath reads; it changes it just for a jump to the
 * default folder, so otherwise the caller must store the returned path before the next step.
 */
#include "ftp/marlgate/RemotePaths.h"

#include <algorithm>

namespace qm::marlgate {

namespace {
constexpr const char* kSeparators = "/\\";

bool EndsWithSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}
} // namespace

std::string JoinRemotePath(const std::string& folder, const std::string& name) {
    std::string base = folder.empty() ? "/" : folder;
    if (base.back() != '/') base += '/';
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') ++skip;
    return base + name.substr(skip);
}

std::string NormalizeDefaultDir(const std::string& defaultDir) {
    if (defaultDir.empty() || defaultDir.front() == '/') return defaultDir;
    return "/" + defaultDir;
}

std::string NextDefaultDirSegment(std::string prefix, const std::string& defaultDir) {
    if (!EndsWithSeparator(prefix)) prefix += '/';
    // Only the length of the prefix counts, its text is not compared: "/a" becomes "/a/", and
    // "/a/b/c" then leaves "b/c", giving "b".
    if (defaultDir.size() <= prefix.size()) return {};
    const std::string rest = defaultDir.substr(prefix.size());
    if (rest.find_first_of(kSeparators) == std::string::npos) return rest;
    if (rest.front() == '/') return rest.substr(1);
    return rest.substr(0, rest.find_first_of(kSeparators));
}

std::string NextWalkPath(WalkState& walk, const std::string& defaultDir) {
    if (walk.WalkFromDefaultDir) {
        walk.WalkFromDefaultDir = false;
        walk.CurrentRemotePath = defaultDir;
        return defaultDir;
    }
    const std::string& current = walk.CurrentRemotePath;
    if (current == defaultDir) return {};
    // A position that is not on the way to the default folder cannot be deepened, so the walk
    // jumps to the end.
    if (defaultDir.compare(0, current.size(), current) != 0) return defaultDir;
    const std::string rest = defaultDir.substr(current.size());
    std::size_t at = rest.find('/');
    if (at == std::string::npos) return defaultDir;
    // A backslash counts only when a "/" follows it.
    at = std::min(at, rest.find('\\'));
    // For "/a/b" the steps from an empty position are "/", "/a/" and "/a/b".
    return current + rest.substr(0, at + 1);
}

std::vector<std::string> SplitRemotePath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t at = std::min(path.find_first_of(kSeparators, from), path.size());
        if (at > from) names.push_back(path.substr(from, at - from));
        from = at + 1;
    }
    return names;
}

std::string NodePathOf(const std::vector<std::string>& pathNames) {
    std::string path = "/";
    for (const std::string& name : pathNames) {
        // The names "a", "/x", "b" give "/x/b".
        path = !name.empty() && name.front() == '/' ? name : JoinRemotePath(path, name);
    }
    return path;
}

std::string FileNameOfPath(const std::string& path) {
    const auto at = path.find_last_of(kSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string LastPathSegment(const std::string& path) { return FileNameOfPath(path); }

bool IsSafeLocalName(const std::string& name) {
    // The length 3 is needed, as the NUL would otherwise end the character set early.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace qm::marlgate
