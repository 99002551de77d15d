#pragma once
// Attributes a file system keeps for a file beyond its mode bits.
#include <string>

namespace qm::platform {

// Whether the file system stores the file compressed (the inode's compression
// attribute, which file systems such as btrfs keep). A link is not followed; false
// when the attribute cannot be read or the file system has no such attribute.
bool IsCompressedFile(const std::string& path);

} // namespace qm::platform
