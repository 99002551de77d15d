/*
 * Asks statx for a file's attribute bits and tests one of them.
 */
#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qm::platform {

bool IsCompressedFile(const std::string& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &info) != 0) return false;
    // A clear mask bit means the file system does not report the attribute at all.
    return (info.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
           (info.stx_attributes & STATX_ATTR_COMPRESSED) != 0;
}

} // namespace qm::platform
