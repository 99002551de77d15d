#pragma once
// The registry the programs keep their settings in: string values under keys of two
// hives, held in one text file shared by all programs of the user.
//
//   ; comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quillmark\QTRMControl]
//   "Skin"="Base"
//
// Key paths and value names match without regard to ASCII case and keep the case
// they were first written with. Strings escape \\ \" \n \r \t and other control
// bytes as \xHH. Writers take an exclusive lock on a sibling ".lock" file, read the
// file again, change it and replace it atomically, so concurrent writers never lose
// each other's values. A file that does not parse reads as empty and is never
// overwritten.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

enum class Hive { LocalMachine, CurrentUser };

class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file);
    // $QUILLMARK_REGISTRY, else $XDG_CONFIG_HOME/quillmark/registry.reg
    // (XDG_CONFIG_HOME defaulting to ~/.config).
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& File() const { return file_; }

    std::optional<std::string> Read(Hive hive, std::string_view keyPath,
                                    std::string_view name) const;
    // Creates the key when it is missing. False when the value could not be stored.
    bool Write(Hive hive, std::string_view keyPath, std::string_view name,
               std::string_view value);
    // True when the value is gone afterwards (also when it never existed).
    bool DeleteValue(Hive hive, std::string_view keyPath, std::string_view name);

private:
    std::filesystem::path file_;
};

} // namespace qm::platform
