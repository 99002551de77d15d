#pragma once
// Which program the desktop opens files of a MIME type with, by the freedesktop
// rules: the "mimeapps.list" defaults first, then the applications that the installed
// desktop entries declare in "mimeinfo.cache".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The executable of the first desktop entry associated with the type whose program
// exists. Empty when there is none.
std::optional<std::filesystem::path> FindDefaultApplication(std::string_view mimeType);

// The MIME type of a file name by the glob patterns of the shared MIME database
// ("mime/globs2" in the XDG data folders): the heaviest matching pattern, the longest
// among equals, case ignored. Empty when none matches. The file is not read.
std::optional<std::string> MimeTypeOfName(std::string_view fileName);

} // namespace qm::platform
