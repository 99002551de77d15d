/*
 * Loads a tab-separated country table into a map from code to region and answers look-ups in it.
 * CountryCodeOf cuts the code out of a host name and LookupRegion turns it into a region, each
 * falling back to kUnknownCountry. Region compares exactly while CountryCodeOf lower-cases, so a
 * code cut from a host name matches only a row written in lower case.
 */
#include "revdns/lookup/CountryTable.h"

#include "platform/FileUtil.h"
#include "platform/Text.h"

#include <optional>
#include <vector>

namespace qm {

namespace {

constexpr std::size_t kMaxCountryCodeLength = 200;

// The first line of rest, without its line end; rest keeps what follows.
std::string_view NextLine(std::string_view& rest) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Keeps empty fields, so positions agree with the header: a line with n tabs gives n + 1 fields.
std::vector<std::string_view> SplitAtTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::optional<std::size_t> ColumnOf(const std::vector<std::string_view>& header,
                                    std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (platform::EqualsNoCase(platform::TrimView(header[i]), name)) return i;
    return std::nullopt;
}

// A column the header lacks and a row too short to reach it both give an empty field.
std::string_view FieldOf(const std::vector<std::string_view>& fields,
                         std::optional<std::size_t> column) {
    return column && *column < fields.size() ? fields[*column] : std::string_view();
}

} // namespace

void TMDM::LoadCountryTable() {
    const auto file = BasePath / kCountryTableFile;
    std::optional<std::string> bytes;
    try {
        bytes = platform::ReadFileIfExists(file);
    } catch (const platform::FileError& e) {
        throw CountryTableError(e.what());
    }
    if (!bytes) throw CountryTableError("Cannot open file " + file.string());

    // Cleared only once the file has been read, so a missing or unreadable file leaves the earlier
    // table in place.
    regions_.clear();
    const std::string text = platform::Decode8BitText(*bytes);
    std::string_view rest = text;
    const auto header = SplitAtTabs(NextLine(rest));
    const auto codeColumn = ColumnOf(header, "CountryCode");
    const auto regionColumn = ColumnOf(header, "Region");
    while (!rest.empty()) {
        const auto line = NextLine(rest);
        if (line.empty()) continue;
        const auto fields = SplitAtTabs(line);
        // try_emplace leaves an earlier row with the same code as it is, so the first one wins.
        regions_.try_emplace(std::string(FieldOf(fields, codeColumn)),
                             std::string(FieldOf(fields, regionColumn)));
    }
    open_ = true;
}

// The view points into regions_ and is valid only until the next LoadCountryTable.
std::string_view TMDM::Region(std::string_view countryCode) const {
    const auto found = regions_.find(std::string(countryCode));
    return found == regions_.end() ? std::string_view() : std::string_view(found->second);
}

std::string LookupRegion(const TMDM& mdm, std::string_view countryCode) {
    const std::string_view region = mdm.Region(countryCode);
    return std::string(region.empty() ? kUnknownCountry : region);
}

std::string CountryCodeOf(std::string_view hostName) {
    const std::string name = platform::ToLowerAscii(platform::TrimView(hostName));
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return std::string(kUnknownCountry);
    const std::string code =
        platform::Trim(std::string_view(name).substr(dot + 1, kMaxCountryCodeLength));
    if (code.empty() || (code[0] >= '0' && code[0] <= '9')) return std::string(kUnknownCountry);
    return code;
}

} // namespace qm
