#pragma once
// Finding files the way a case-insensitive file system would: files authored where
// case does not matter ("Skins\Base\Settings.ini") are found on a case-sensitive one.
#include <filesystem>
#include <optional>

namespace qm::platform {

// The existing path that names the same file as `path` when every component is
// compared without regard to ASCII case; an exact match is taken first at every level.
// Empty when nothing matches. Never throws.
std::optional<std::filesystem::path> FindPathNoCase(const std::filesystem::path& path);

} // namespace qm::platform
