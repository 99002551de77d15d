#pragma once
// The folder of the files a run last reached, held open so that the next file in it is
// reached from there: the system then looks up one name instead of walking the whole
// path again for every file of a folder.
#include <string>
#include <string_view>

namespace qm::platform {

class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder() { Release(); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // A name as the *at system calls take it: a folder handle (AT_FDCWD for none) and a
    // name from there.
    struct Place {
        int dir;
        const char* name;
    };

    // Where to reach path (absolute) from: from its folder once path is the second name
    // in a row that falls in it and hold allows it; otherwise the whole path from
    // AT_FDCWD. The name points into path.
    Place Reach(const std::string& path, bool hold = true);
    // Closes the held folder; the next path starts afresh.
    void Release();
    // The handle of folder for a listing, when it is the one held and its handle can
    // list it and has not yet (a listing leaves a handle at the folder's end); -1
    // otherwise.
    int TakeListableHandle(std::string_view folder) {
        if (!listable_ || folder != folder_) return -1;
        listable_ = false;
        return handle_;
    }

private:
    std::string folder_;
    // The path last reached while the folder was not held yet.
    std::string last_;
    int handle_ = -1;
    bool listable_ = false;
};

} // namespace qm::platform
