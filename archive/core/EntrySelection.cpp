/*
 * Decides whether an archive entry's name is selected by lists of masks. Names and masks are first
 * brought to the '\' form, then compared by the wildcard matcher, with a second try for names that
 * have no dot. MatchesFileSpec adds a folder rule that depends on recurseDirs, MatchesSpecList
 * compares whole names only, and MatchesLiteralName uses no wildcards at all.
 */
#include "archive/core/EntrySelection.h"

#include "archive/core/WildcardMask.h"
#include "platform/Text.h"

#include <algorithm>

namespace qm {

namespace {

// The folder of a name with its trailing separator: everything up to its last '\',
// '/' or ':'; empty when there is none.
std::string_view FolderOf(std::string_view name) {
    // The separator stays in the result, so "docs\a.txt" gives "docs\" and "C:a.txt" gives "C:".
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

// "*" and "*.*" take every name (one without a dot with a dot appended).
bool IsEveryName(std::string_view mask) {
    return mask == "*" || mask == "*.*";
}

// The name with a dot appended also tries the mask with a dot appended when it has none.
bool MatchesWithDot(std::string_view name, std::string_view mask) {
    if (IsEveryName(mask)) return true;
    if (MatchesMask(name, mask)) return true;
    if (HasDot(name)) return false;
    const std::string dotted = std::string(name) + '.';
    // Lets "readme" match a mask such as "*.", which asks for a dot the name does not have.
    return MatchesMask(dotted, HasDot(mask) ? std::string(mask) : std::string(mask) + '.');
}

// Names and masks compare with '\' between folders; a '/' stands for it too. The
// form of s, held in holder when it had to change.
std::string_view BackslashForm(std::string_view s, std::string& holder) {
    // The result points into s or into holder, so it holds only while both live and until holder
    // is filled again.
    if (s.find('/') == std::string_view::npos) return s;
    holder.assign(s);
    std::replace(holder.begin(), holder.end(), '/', '\\');
    return holder;
}

bool AnyMatches(std::string_view name, const std::vector<std::string>& masks) {
    std::string held;
    return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) {
        // An empty exclude mask is passed over and excludes nothing.
        return !m.empty() && MatchesWithDot(name, BackslashForm(m, held));
    });
}

} // namespace

bool SelectsEveryName(const std::vector<std::string>& fileSpec,
                      const std::vector<std::string>& excludeList, bool recurseDirs) {
    // Without recurseDirs "*" takes only entries that have no folder, so the shortcut needs
    // recursion as well as an empty exclude list.
    return recurseDirs && excludeList.empty() &&
           std::any_of(fileSpec.begin(), fileSpec.end(),
                       [](const std::string& mask) { return IsEveryName(mask); });
}

bool MatchesFileSpec(std::string_view storedName, const std::vector<std::string>& fileSpec,
                     const std::vector<std::string>& excludeList, bool recurseDirs) {
    if (storedName.empty()) return false;
    if (SelectsEveryName(fileSpec, excludeList, recurseDirs)) return true;
    std::string heldName, heldMask;
    const std::string_view entryName = BackslashForm(storedName, heldName);
    std::string_view entryFolder;
    bool folderKnown = false;
    for (const std::string& storedMask : fileSpec) {
        if (storedMask.empty()) continue;
        const std::string_view mask = BackslashForm(storedMask, heldMask);
        // An entry spelled out in full is taken here, ahead of the exclude masks.
        if (platform::EqualsNoCase(mask, entryName)) return true;
        // The entry's folder is the same for each mask, so it is worked out once, and not at all
        // if the first mask names the entry exactly.
        if (!folderKnown) entryFolder = FolderOf(entryName);
        folderKnown = true;
        const std::string_view maskFolder = FolderOf(mask);
        std::string_view tested = entryName;
        if (!recurseDirs) {
            if (!platform::EqualsNoCase(entryFolder, maskFolder)) continue;
        } else if (!maskFolder.empty()) {
            // The trailing separator is part of the compared prefix: "docs\*.txt" lets
            // "docs\old\a.txt" through to the mask test but not "docs2\a.txt".
            if (!StartsWithNoCase(entryFolder, maskFolder)) continue;
        } else {
            // For "*.txt" the entry "docs\a.txt" is tested as "a.txt", and the exclude masks then
            // see that short name too.
            tested = entryName.substr(entryFolder.size());
        }
        // An excluded match does not end the loop, because a later mask may test the name in its
        // other form, with or without the folder.
        if (MatchesWithDot(tested, mask) && !AnyMatches(tested, excludeList)) return true;
    }
    return false;
}

bool MatchesSpecList(std::string_view storedName, const std::vector<std::string>& includeMasks,
                     const std::vector<std::string>& excludeMasks, bool namesKeepCase) {
    std::string heldName, heldMask;
    const std::string_view name = BackslashForm(storedName, heldName);
    const auto match = namesKeepCase ? MatchesMaskKeepingCase : MatchesMask;
    const auto matches = [&](const std::string& storedMask) {
        if (storedMask.empty()) return false;
        const std::string_view mask = BackslashForm(storedMask, heldMask);
        if (match(name, mask)) return true;
        // Here the dot is added to the name only, and only for a mask that has one; a mask without
        // a dot gets no second try.
        return !HasDot(name) && HasDot(mask) && match(std::string(name) + '.', mask);
    };
    // An empty include list selects nothing, since any_of over no masks is false.
    return std::any_of(includeMasks.begin(), includeMasks.end(), matches) &&
           std::none_of(excludeMasks.begin(), excludeMasks.end(), matches);
}

bool MatchesLiteralName(std::string_view name, const std::vector<std::string>& names) {
    const auto sameSeparator = [](char a, char b) {
        return a == b || ((a == '\\' || a == '/') && (b == '\\' || b == '/'));
    };
    return std::any_of(names.begin(), names.end(), [&](const std::string& literal) {
        // The form of equal that takes both ends also compares lengths, so a name that is only the
        // beginning of a literal does not match.
        return std::equal(name.begin(), name.end(), literal.begin(), literal.end(), sameSeparator);
    });
}

} // namespace qm
