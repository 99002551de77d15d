/*
 * Deletes a folder tree depth first through open descriptors, naming each entry relative to its
 * open parent. RemoveFolderTree vets the path and opens it, RemoveContents empties it, and the
 * final rmdir alone decides the result: an entry that could not be removed shows up there as a
 * folder that is not empty.
 */
#include "archive/formats/check/RemoveFolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qm {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes what the open folder holds; the folder's descriptor is closed.
void RemoveContents(int folder) {
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    // Names are gathered before the first removal, because changing a folder while readdir walks
    // it leaves open which entries are still returned.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int inner = ::openat(folder, name.c_str(), kOpenFolder);
            if (inner >= 0) RemoveContents(inner);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

bool IsRoot(const std::string& folder, const struct stat& st) {
    struct stat root {};
    // "/tmp/.." normalises to "/"; comparing device and inode also catches a root reached under
    // another name.
    return std::filesystem::path(folder).lexically_normal() == "/" ||
           (::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino);
}

} // namespace

bool RemoveFolderTree(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        IsRoot(folder, st))
        return false;
    const int fd = ::open(folder.c_str(), kOpenFolder);
    if (fd < 0) return false;
    RemoveContents(fd);
    return ::rmdir(folder.c_str()) == 0;
}

} // namespace qm
