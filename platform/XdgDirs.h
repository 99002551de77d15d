#pragma once
// The user's base folders of the XDG base directory rules.
#include <filesystem>
#include <vector>

namespace qm::platform {

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path XdgConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path XdgDataHome();
// $XDG_CONFIG_DIRS, else /etc/xdg.
std::vector<std::filesystem::path> XdgConfigDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::filesystem::path> XdgDataDirs();

} // namespace qm::platform
