#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::platform {

// The first executable file of that name in the folders of $PATH.
std::optional<std::filesystem::path> FindOnPath(std::string_view program);

} // namespace qm::platform
