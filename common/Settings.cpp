/*
 * Reads and writes registry strings under HKEY_LOCAL_MACHINE and reads single INI values. The
 * product functions put the product key before the subkey and go through the machine functions,
 * which swallow exceptions from the registry: a failed read gives the default, and a failed write
 * goes unreported. ReadIniValue has no such guard and lets errors through.
 */
#include "common/Settings.h"

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace qm {

namespace {
platform::RegistryStore Registry() { return platform::RegistryStore(platform::RegistryStore::DefaultPath()); }

// kProductKey ends in a backslash, so the subkey is appended directly.
std::string ProductKey(std::string_view subkey) { return std::string(kProductKey) + std::string(subkey); }
} // namespace

std::string ReadMachineRegString(std::string_view keyPath, std::string_view name,
                                 std::string_view defaultValue) {
    try {
        return Registry()
            .Read(platform::Hive::LocalMachine, keyPath, name)
            .value_or(std::string(defaultValue));
    } catch (...) {
        return std::string(defaultValue);
    }
}

void WriteMachineRegString(std::string_view keyPath, std::string_view name,
                           std::string_view value) {
    try {
        Registry().Write(platform::Hive::LocalMachine, keyPath, name, value);
    } catch (...) {
    }
}

std::string ReadProductSetting(std::string_view subkey, std::string_view name,
                               std::string_view defaultValue) {
    // Trimming also applies to defaultValue, so a default with outer blanks comes back without
    // them.
    return platform::Trim(ReadMachineRegString(ProductKey(subkey), name, defaultValue));
}

void WriteProductSetting(std::string_view subkey, std::string_view name, std::string_view value) {
    WriteMachineRegString(ProductKey(subkey), name, value);
}

std::string ReadIniValue(const std::filesystem::path& file, std::string_view section,
                         std::string_view key, std::string_view defaultValue) {
    // The file is loaded anew on every call; to read several values, keep one IniFile.
    return platform::IniFile::Load(file).ReadString(section, key, defaultValue);
}

} // namespace qm
