#pragma once
// Renaming the open archive: a file is never replaced by it.
#include <string>

namespace qm {

// Renames from to to unless to exists: 0 when done, else the errno (EEXIST when the
// new name is taken). Where the file system cannot rename without replacing, the file
// is linked under the new name and the old name removed.
int RenameNoReplace(const std::string& from, const std::string& to);

} // namespace qm
