#pragma once
// Deleting a folder with everything in it, links never followed: a link inside is
// removed as a link, and a folder that is itself a link, or the root, is left alone.
#include <string>

namespace qm {

// True when the folder is gone.
bool RemoveFolderTree(const std::string& folder);

} // namespace qm
