#pragma once
// Which program the desktop opens files of a MIME type with, by the freedesktop
// rules: the "mimeapps.list" defaults first, then the applications that the installed
// desktop entries declare in "mimeinfo.cache".
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::platform {

// The executable of the first desktop entry associated with the type whose program
// exists. Empty when there is none.
std::optional<std::filesystem::path> FindDefaultApplication(std::string_view mimeType);

} // namespace qm::platform
