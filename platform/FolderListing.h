#pragma once
// A folder's names with their types, read in one listing rather than looked at one by
// one.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::platform {

// The type of a listed name as the listing gives it: some file systems give none.
enum class ListedType { Folder, RegularFile, Link, Other, NotGiven };

// The names in folder (not followed when it is a link) with their types; nothing when
// the folder cannot be read or holds more than atMost names.
std::optional<std::vector<std::pair<std::string, ListedType>>> ListFolder(const std::string& folder,
                                                                        std::size_t atMost);
// The same, of the folder open for reading at handle, from where the handle stands: a
// handle not read before lists the whole folder.
std::optional<std::vector<std::pair<std::string, ListedType>>> ListOpenFolder(int handle,
                                                                            std::size_t atMost);

} // namespace qm::platform
