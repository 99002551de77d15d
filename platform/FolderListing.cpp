/*
 * Lists a folder from the kernel's directory records, which already carry each name's type, so no
 * name needs a stat call. ListFolder opens the folder and passes its handle to ListOpenFolder,
 * which reads block after block until the kernel reports the end. A failed read or one name too
 * many discards what was gathered.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace qm::platform {

namespace {

ListedType TypeOf(unsigned char type) {
    switch (type) {
    case DT_DIR: return ListedType::Folder;
    case DT_REG: return ListedType::RegularFile;
    case DT_LNK: return ListedType::Link;
    // Kept apart from Other: here the type is unknown, while a socket, pipe or device is known to
    // be none of the types above.
    case DT_UNKNOWN: return ListedType::NotGiven;
    default: return ListedType::Other;
    }
}

// Closes the folder's handle on every way out.
struct OpenFolder {
    // O_NOFOLLOW refuses a link only as the last part of the path; links in earlier parts are
    // still followed.
    explicit OpenFolder(const std::string& folder)
        : handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (handle >= 0) ::close(handle);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const int handle;
};

} // namespace

std::optional<std::vector<std::pair<std::string, ListedType>>> ListOpenFolder(int handle,
                                                                            std::size_t atMost) {
    // The records are read straight from the system, a block at a time.
    alignas(dirent64) char block[32768];
    std::vector<std::pair<std::string, ListedType>> names;
    for (;;) {
        const ssize_t got = ::getdents64(handle, block, sizeof block);
        // A listing cut short by an error is no listing of the folder.
        if (got < 0) return std::nullopt;
        if (got == 0) return names;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            // A record of length zero would keep the loop at the same place forever.
            if (entry->d_reclen == 0) return std::nullopt;
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Tested before adding, so exactly atMost names still succeed: with atMost 2, the
            // third name gives nothing.
            if (names.size() == atMost) return std::nullopt;
            names.emplace_back(entry->d_name, TypeOf(entry->d_type));
        }
    }
}

std::optional<std::vector<std::pair<std::string, ListedType>>> ListFolder(const std::string& folder,
                                                                        std::size_t atMost) {
    const OpenFolder dir(folder);
    return dir.handle < 0 ? std::nullopt : ListOpenFolder(dir.handle, atMost);
}

} // namespace qm::platform
