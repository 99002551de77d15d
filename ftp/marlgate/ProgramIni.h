#pragma once
// Marlgate's INI file: it holds the port to connect to, [Data] "Port".
#include <filesystem>
#include <string>

namespace qm::marlgate {

// Program folder + the program's lower-case base name + ".ini".
std::filesystem::path IniFileNameFor(const std::filesystem::path& programFile);
// [Data] "Port"; "ftp" when the file or the key is missing or the file cannot be read.
std::string ReadPort(const std::filesystem::path& iniFile);

} // namespace qm::marlgate
