#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace qm::platform {

HeldFolder::Place HeldFolder::Reach(const std::string& path, bool hold) {
    const Place whole{AT_FDCWD, path.c_str()};
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == 0 || slash + 1 == path.size()) return whole;
    const std::string_view folder(path.data(), slash);
    if (folder != folder_) {
        Release();
        folder_.assign(folder);
        last_ = path;
        return whole;
    }
    if (!hold) return whole;
    if (handle_ < 0) {
        // The same name again (a look, then the open) is not yet a second file there.
        if (path == last_) return whole;
        last_ = path;
        // Opened for reading, the handle serves a listing of the folder too; a folder
        // that may not be read is still held.
        handle_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        listable_ = handle_ >= 0;
        if (handle_ < 0) handle_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (handle_ < 0) return whole;
    }
    return {handle_, path.c_str() + slash + 1};
}

void HeldFolder::Release() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    listable_ = false;
    folder_.clear();
    last_.clear();
}

} // namespace qm::platform
