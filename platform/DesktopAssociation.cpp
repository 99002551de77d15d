/*
 * Answers two questions from the desktop's XDG files: which MIME type a file name has, and which
 * program opens a MIME type. The first matches the name against the globs2 files and keeps the
 * best pattern. The second gathers desktop entry ids in order of preference, finds each entry's
 * Exec line and returns the first program that can be run. Files that raise FileError count as
 * empty or absent, so a damaged one does not stop the search.
 */
#include "platform/DesktopAssociation.h"

#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/ProcessLauncher.h"
#include "platform/XdgDirs.h"

#include <cstdlib>
#include <fnmatch.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm::platform {

namespace {

std::vector<std::filesystem::path> ApplicationFolders() {
    // The user's own folder comes first, so an entry there hides a system entry of the same id.
    std::vector<std::filesystem::path> folders{XdgDataHome() / "applications"};
    for (const auto& dir : XdgDataDirs())
        folders.push_back(dir / "applications");
    return folders;
}

IniFile LoadQuietly(const std::filesystem::path& file) {
    try {
        return IniFile::Load(file);
    } catch (const FileError&) {
        return {};
    }
}

// The desktop entry ids listed for the type, in order of preference.
std::vector<std::string> AssociatedEntries(std::string_view mimeType) {
    std::vector<std::filesystem::path> lists{XdgConfigHome() / "mimeapps.list"};
    for (const auto& dir : XdgConfigDirs())
        lists.push_back(dir / "mimeapps.list");
    for (const auto& dir : ApplicationFolders())
        lists.push_back(dir / "mimeapps.list");
    // All the mimeapps.list files come before any mimeinfo.cache, so an explicit default in a
    // system folder outranks a merely cached association in the user's.
    std::vector<std::pair<std::filesystem::path, const char*>> sources;
    for (const auto& list : lists)
        sources.emplace_back(list, "Default Applications");
    for (const auto& dir : ApplicationFolders())
        sources.emplace_back(dir / "mimeinfo.cache", "MIME Cache");

    std::vector<std::string> entries;
    for (const auto& [file, section] : sources) {
        const auto value = LoadQuietly(file).Read(section, mimeType);
        if (!value) continue;
        std::string_view rest = *value;
        while (!rest.empty()) {
            const size_t semicolon = rest.find(';');
            // Empty items are skipped: "a.desktop;;b.desktop;" yields two ids, and a last item
            // without a semicolon is still taken.
            if (semicolon != 0) entries.emplace_back(rest.substr(0, semicolon));
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    return entries;
}

// The program of an Exec line: its first word, with the quoting of desktop entries.
std::string FirstExecWord(std::string_view exec) {
    std::string word;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ')
        ++i;
    // Quotes let the path hold spaces: "/opt/my app/run" %f gives /opt/my app/run. A missing
    // closing quote takes everything up to the end.
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the word.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
        return word;
    }
    for (; i < exec.size() && exec[i] != ' '; ++i)
        word += exec[i];
    return word;
}

// The Exec value of the [Desktop Entry] group as written: desktop entries quote
// single arguments, which a whole-value unquoting would spoil.
std::optional<std::string> ExecLine(const std::filesystem::path& file) {
    std::optional<std::string> text;
    try {
        text = ReadFileIfExists(file);
    } catch (const FileError&) {
    }
    if (!text) return std::nullopt;
    bool inEntry = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        // Each header switches the flag, because other groups such as [Desktop Action new] may
        // carry Exec lines of their own that must not be picked up.
        if (line.starts_with('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.starts_with("Exec="))
            return std::string(line.substr(5));
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> EntryProgram(const std::string& entryId) {
    // The id is appended to a folder path, so a slash would let it name a file outside that
    // folder.
    if (entryId.find('/') != std::string::npos || !entryId.ends_with(".desktop")) return {};
    for (const auto& dir : ApplicationFolders()) {
        const auto exec = ExecLine(dir / entryId);
        // An entry without an Exec line does not hide the others; the search moves on to the next
        // folder.
        if (!exec) continue;
        const auto program = FindProgram(FirstExecWord(*exec));
        if (!program.empty() && ::access(program.c_str(), X_OK) == 0) return program;
        return std::nullopt; // the first entry of that id hides the others
    }
    return std::nullopt;
}

// The lines of a globs2 file: "weight:type:pattern[:flags]".
struct GlobMatch {
    // Starts below zero so that even a pattern of weight 0 beats having no match.
    int weight = -1;
    std::size_t length = 0;
    std::string type;
};

// The caller passes the same best for file after file; only a strictly better match replaces it,
// so on a full tie the earlier file wins.
void MatchGlobs(const std::filesystem::path& file, const std::string& name, GlobMatch& best) {
    std::optional<std::string> text;
    try {
        text = ReadFileIfExists(file);
    } catch (const FileError&) {
    }
    if (!text) return;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (line.empty() || line.front() == '#') continue;
        const size_t typeAt = line.find(':');
        const size_t patternAt =
            typeAt == std::string_view::npos ? typeAt : line.find(':', typeAt + 1);
        if (patternAt == std::string_view::npos) continue;
        // In "50:text/plain:*.txt" the colons are at 2 and 13, which leaves "*.txt". Without a
        // flags field the find gives npos, and substr cuts the oversized count at the end of the
        // line.
        const std::string pattern(
            line.substr(patternAt + 1, line.find(':', patternAt + 1) - patternAt - 1));
        const int weight = std::atoi(std::string(line.substr(0, typeAt)).c_str());
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        // With equal weights the longer pattern wins: for "a.tar.gz", "*.tar.gz" with 8 characters
        // beats "*.gz" with 4.
        if (weight > best.weight || (weight == best.weight && pattern.size() > best.length))
            best = {weight, pattern.size(),
                    std::string(line.substr(typeAt + 1, patternAt - typeAt - 1))};
    }
}

} // namespace

std::optional<std::string> MimeTypeOfName(std::string_view fileName) {
    // Patterns apply to the last path component only, so any folders in front are dropped.
    const std::string name = std::filesystem::path(fileName).filename().string();
    GlobMatch best;
    MatchGlobs(XdgDataHome() / "mime" / "globs2", name, best);
    for (const auto& dir : XdgDataDirs())
        MatchGlobs(dir / "mime" / "globs2", name, best);
    if (best.type.empty()) return std::nullopt;
    return best.type;
}

std::optional<std::filesystem::path> FindDefaultApplication(std::string_view mimeType) {
    // An entry whose program is missing or not executable is passed over in favour of the next
    // preference.
    for (const auto& entryId : AssociatedEntries(mimeType))
        if (auto program = EntryProgram(entryId)) return program;
    return std::nullopt;
}

} // namespace qm::platform
