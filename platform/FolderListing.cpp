#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace qm::platform {

namespace {

ListedType TypeOf(unsigned char type) {
    switch (type) {
    case DT_DIR: return ListedType::Folder;
    case DT_REG: return ListedType::RegularFile;
    case DT_LNK: return ListedType::Link;
    case DT_UNKNOWN: return ListedType::NotGiven;
    default: return ListedType::Other;
    }
}

} // namespace

std::optional<std::vector<std::pair<std::string, ListedType>>> ListFolder(const std::string& folder,
                                                                        std::size_t atMost) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(handle), ::closedir);
    if (!dir) {
        ::close(handle);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, ListedType>> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        // A listing cut short by an error is no listing of the folder.
        if (!entry) return errno == 0 ? std::optional(std::move(names)) : std::nullopt;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (names.size() == atMost) return std::nullopt;
        names.emplace_back(entry->d_name, TypeOf(entry->d_type));
    }
}

} // namespace qm::platform
