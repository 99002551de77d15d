#pragma once
// The product's shared settings in the registry and values of INI files.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// Key of the product's settings under HKEY_LOCAL_MACHINE, and its placement subkey.
inline constexpr std::string_view kProductKey = "SOFTWARE\\Quillmark\\";
inline constexpr std::string_view kControlSubkey = "QTRMControl";

// The string value under HKEY_LOCAL_MACHINE\keyPath; the default when the key or the
// value is missing or cannot be read. Never throws.
std::string ReadMachineRegString(std::string_view keyPath, std::string_view name,
                                 std::string_view defaultValue);
// Writes the value, creating the key; a failure is ignored. Never throws.
void WriteMachineRegString(std::string_view keyPath, std::string_view name,
                           std::string_view value);

// The value under the product key + subkey, trimmed.
std::string ReadProductSetting(std::string_view subkey, std::string_view name,
                               std::string_view defaultValue);
void WriteProductSetting(std::string_view subkey, std::string_view name, std::string_view value);

// The value of key in section of an INI file; the default when absent. A file that
// exists but cannot be read throws platform::FileError.
std::string ReadIniValue(const std::filesystem::path& file, std::string_view section,
                         std::string_view key, std::string_view defaultValue);

} // namespace qm
