#pragma once
// TMDM: the data module with the country table, read from "DataMain/Councode.txt" under
// the program folder, and the country code of a host name.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

inline constexpr std::string_view kCountryTableFile = "DataMain/Councode.txt";
inline constexpr std::string_view kUnknownCountry = "Unknown";

class CountryTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMDM {
public:
    // The program folder; set at every run's start.
    std::filesystem::path BasePath;
    const std::filesystem::path& GetBasePath() const { return BasePath; }

    // Replaces the table with BasePath/DataMain/Councode.txt: TAB-separated 8-bit text
    // whose first line names the columns (CountryCode, CountryName, Region, in any order,
    // others ignored). Throws CountryTableError when the file cannot be read.
    void LoadCountryTable();
    bool TableCountryOpen() const { return open_; }

    // The region of the first row with exactly this code; empty when there is none.
    std::string_view Region(std::string_view countryCode) const;

private:
    std::unordered_map<std::string, std::string> regions_;
    bool open_ = false;
};

// The region of the code in the table, "Unknown" when the table has none for it.
std::string LookupRegion(const TMDM& mdm, std::string_view countryCode);

// The lower-cased last label of a host name, or "Unknown" when the name has no ".", its
// last label is empty or starts with a digit.
std::string CountryCodeOf(std::string_view hostName);

} // namespace qm
