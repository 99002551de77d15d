#include "archive/core/EntrySelection.h"

#include "archive/core/WildcardMask.h"
#include "platform/Text.h"

#include <algorithm>

namespace qm {

namespace {

// The folder of a name with its trailing separator: everything up to its last '\',
// '/' or ':'; empty when there is none.
std::string_view FolderOf(std::string_view name) {
    const size_t at = name.find_last_of("\\/:");
    if (at == std::string_view::npos) return {};
    return name.substr(0, at + 1);
}

bool HasDot(std::string_view s) {
    return s.find('.') != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && platform::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// The name with a dot appended also tries the mask with a dot appended when it has none.
bool MatchesWithDot(std::string_view name, std::string_view mask) {
    if (MatchesMask(name, mask)) return true;
    if (HasDot(name)) return false;
    const std::string dotted = std::string(name) + '.';
    return MatchesMask(dotted, HasDot(mask) ? std::string(mask) : std::string(mask) + '.');
}

bool AnyMatches(std::string_view name, const std::vector<std::string>& masks) {
    return std::any_of(masks.begin(), masks.end(),
                       [&](const std::string& m) { return !m.empty() && MatchesWithDot(name, m); });
}

} // namespace

bool MatchesFileSpec(std::string_view entryName, const std::vector<std::string>& fileSpec,
                     const std::vector<std::string>& excludeList, bool recurseDirs) {
    if (entryName.empty()) return false;
    const std::string_view entryFolder = FolderOf(entryName);
    for (const std::string& mask : fileSpec) {
        if (mask.empty()) continue;
        if (platform::EqualsNoCase(mask, entryName)) return true;
        const std::string_view maskFolder = FolderOf(mask);
        std::string_view tested = entryName;
        if (!recurseDirs) {
            if (!platform::EqualsNoCase(entryFolder, maskFolder)) continue;
        } else if (!maskFolder.empty()) {
            if (!StartsWithNoCase(entryFolder, maskFolder)) continue;
        } else {
            tested = entryName.substr(entryFolder.size());
        }
        if (MatchesWithDot(tested, mask) && !AnyMatches(tested, excludeList)) return true;
    }
    return false;
}

bool MatchesSpecList(std::string_view name, const std::vector<std::string>& includeMasks,
                     const std::vector<std::string>& excludeMasks) {
    const auto matches = [&](const std::string& mask) {
        if (mask.empty()) return false;
        if (MatchesMask(name, mask)) return true;
        return !HasDot(name) && HasDot(mask) && MatchesMask(std::string(name) + '.', mask);
    };
    return std::any_of(includeMasks.begin(), includeMasks.end(), matches) &&
           std::none_of(excludeMasks.begin(), excludeMasks.end(), matches);
}

} // namespace qm
