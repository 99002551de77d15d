#pragma once
// Moves and copies of local files that never write over a name that already exists.
#include <filesystem>
#include <system_error>

namespace qm::platform {

// Renames `from` to `to`; fails with EEXIST when `to` exists, whatever it is. Uses the
// kernel's no-replace rename; where the file system lacks it, a file is linked under the
// new name before its old name goes, and a folder moves onto an empty folder made first
// under the new name.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a file, a symbolic link (as a link) or a folder with everything in it to `to`,
// creating every name exclusively, so nothing that exists is written over (EEXIST).
// A folder is never copied into itself (EINVAL). What was copied before a failure stays.
std::error_code CopyNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace qm::platform
