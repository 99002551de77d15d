#include "tools/arctool/Output.h"

#include "archive/core/EngineError.h"

namespace arctool {

using namespace qm;

// A name as the output shows it: '/' between folders, tab and line breaks escaped so
// that every record stays on its line.
std::string Shown(const std::string& name) {
    if (name.find_first_of("\\\t\n\r") == std::string::npos) return name;
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '\\')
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

void CollectErrors(TZipCommon& component, std::vector<std::string>& errors) {
    component.OnError = [&errors](TZipCommon&, const std::string& fileName,
                                  const std::string& extended, const std::string&, int code) {
        std::string text = std::string(MessageText(code)) + ": " + Shown(fileName);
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
