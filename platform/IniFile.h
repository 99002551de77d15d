#pragma once
// INI files read and written by the rules of Windows private-profile files:
// section and key names match without regard to ASCII case, the first matching
// section and key win, names and values are trimmed, a value enclosed in a matching
// pair of quotes loses them, lines starting with ';' are comments, and lines may end
// in CR LF or LF. Writing keeps every other line, its order and its line ends.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

class IniFile {
public:
    IniFile() = default;
    static IniFile Parse(std::string_view text);
    // A missing file reads as empty; one that exists but cannot be read throws FileError.
    static IniFile Load(const std::filesystem::path& path);

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The key names of a section, in file order, first occurrences only.
    std::vector<std::string> Keys(std::string_view section) const;

    void Write(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;
    // Replaces the file atomically; throws FileError.
    void Save(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    static std::optional<std::string_view> SectionName(std::string_view line);
    static std::optional<Entry> KeyLine(std::string_view line);
    // Index of the header line of the first section so named.
    std::optional<size_t> FindSection(std::string_view section) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
    bool endsWithEol_ = true;
};

} // namespace qm::platform
