#include "tools/arctool/Output.h"

#include "archive/core/EngineError.h"

#include <algorithm>
#include <cstdio>

namespace arctool {

using namespace qm;

namespace {

// Whether the output shows the name as it is.
bool ShownAsIs(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\\' || c == '\t' || c == '\n' || c == '\r';
    });
}

// The name with tab and line breaks escaped; a '\' as '/' where it stands between
// folders.
std::string Escaped(const std::string& name, bool backslashSeparates) {
    if (ShownAsIs(name)) return name;
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '\\' && backslashSeparates)
            out += '/';
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A name in a message: an entry's name as Shown gives it; a local path (absolute) as
// it is on disk, where a '\' is a character of the name.
std::string ShownInMessage(const std::string& name) {
    return Escaped(name, name.empty() || name[0] != '/');
}

} // namespace

// A name as the output shows it: '/' between folders, tab and line breaks escaped so
// that every record stays on its line.
std::string Shown(const std::string& name) {
    return Escaped(name, true);
}

void PrintRecord(const char* tag, const std::string& name) {
    std::FILE* out = stdout;
    ::fputs_unlocked(tag, out);
    ::fputc_unlocked('\t', out);
    if (ShownAsIs(name)) {
        ::fwrite_unlocked(name.data(), 1, name.size(), out);
    } else {
        const std::string shown = Shown(name);
        ::fwrite_unlocked(shown.data(), 1, shown.size(), out);
    }
    ::fputc_unlocked('\n', out);
}

void CollectErrors(TZipCommon& component, std::vector<std::string>& errors) {
    component.OnError = [&errors](TZipCommon&, const std::string& fileName,
                                  const std::string& extended, const std::string&, int code) {
        std::string text = std::string(MessageText(code)) + ": " + ShownInMessage(fileName);
        if (!extended.empty()) text += " (" + Shown(extended) + ")";
        errors.push_back(text);
    };
    // A missing or damaged directory is damage even though the entries are then read
    // from their local headers.
    component.OnCorruptZipHeader = [&errors, &component](TZipCommon&, THeaderTypeState state,
                                                         bool& cancel) {
        cancel = false;
        errors.push_back("Zip directory missing or damaged (header state " +
                         std::to_string(state) + "), entries read from their local headers: " +
                         Shown(component.ArchiveFile()));
    };
}

} // namespace arctool
