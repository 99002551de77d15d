/*
 * Keeps an INI file as a list of lines without their line ends and interprets them anew on each
 * call, so lines that are not written to keep their spacing and comments. Reading and writing both
 * find the section's first header and walk from there to the next header. Text joins the lines
 * again, and Save puts the result on disk.
 */
#include "platform/IniFile.h"

#include "platform/FileUtil.h"
#include "platform/Text.h"

namespace qm::platform {

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    const size_t firstLf = text.find('\n');
    // The first line end decides for the whole text: a LF after CR gives CR LF, a bare LF gives
    // LF, and text without a LF gets CR LF.
    ini.eol_ = (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r')
                   ? "\r\n"
                   : (firstLf == std::string_view::npos ? "\r\n" : "\n");
    // Lets Text leave a last line unended if it was so. Empty text counts as ended, so lines
    // written to it get a line end.
    ini.endsWithEol_ = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ini.lines_.emplace_back(line);
        // A final LF adds no empty line: for "a\n" the start moves to 2, past the size, and the
        // loop ends with one line.
        start = end + 1;
    }
    return ini;
}

IniFile IniFile::Load(const std::filesystem::path& path) {
    const auto data = ReadFileIfExists(path);
    return data ? Parse(*data) : IniFile();
}

// The result is a view into line. What follows the first ']' is ignored, so "[ A ] x" names
// section A; without a ']' the line is no header and does not end the section before it.
std::optional<std::string_view> IniFile::SectionName(std::string_view line) {
    line = TrimView(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimView(line.substr(1, close - 1));
}

// Splits at the first '=', so a value may hold more of them: k = "b=c" gives k and b=c. The views
// point into line.
std::optional<IniFile::Entry> IniFile::KeyLine(std::string_view line) {
    const std::string_view trimmed = TrimView(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = TrimView(trimmed.substr(eq + 1));
    // The size test keeps a lone quote from pairing with itself, which would make size() - 2 wrap
    // around.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Entry{TrimView(trimmed.substr(0, eq)), value};
}

std::optional<size_t> IniFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && EqualsNoCase(*name, TrimView(section))) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    // The walk stops at the next header, so a later section of the same name is not searched.
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto entry = KeyLine(lines_[i]);
        if (entry && EqualsNoCase(entry->key, TrimView(key))) return std::string(entry->value);
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    // The default stands in only for a missing key or section; a key with nothing after '=' gives
    // an empty string.
    return Read(section, key).value_or(std::string(defaultValue));
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto header = FindSection(section);
    if (!header) return keys;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto entry = KeyLine(lines_[i]);
        if (!entry) continue;
        bool seen = false;
        // Read finds only the first of several equal keys, so repeats are left out here too.
        for (const auto& k : keys) seen = seen || EqualsNoCase(k, entry->key);
        if (!seen) keys.emplace_back(entry->key);
    }
    return keys;
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    // The value is stored as given, but Read trims it and takes off a matching pair of quotes.
    const std::string line = Trim(key) + "=" + std::string(value);
    const auto header = FindSection(section);
    if (!header) {
        lines_.push_back("[" + Trim(section) + "]");
        lines_.push_back(line);
        endsWithEol_ = true;
        return;
    }
    size_t insertAt = *header + 1;
    for (size_t i = *header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto entry = KeyLine(lines_[i]);
        if (entry && EqualsNoCase(entry->key, TrimView(key))) {
            lines_[i] = line;
            return;
        }
        // Remembers the place after the last line that is not blank, so a new key goes before the
        // blank lines that part two sections. With [A], x=1, a blank line and [B], insertAt
        // becomes 2, right below x=1.
        if (!TrimView(lines_[i]).empty()) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    // The list has grown by one, so equality means that the new line is the last one.
    if (insertAt == lines_.size() - 1) endsWithEol_ = true;
}

std::string IniFile::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        if (i + 1 < lines_.size() || endsWithEol_) text += eol_;
    }
    return text;
}

void IniFile::Save(const std::filesystem::path& path) const { WriteFileAtomically(path, Text()); }

} // namespace qm::platform
