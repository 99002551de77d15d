#include "platform/UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace qm::platform {

namespace {

// How an unnamed file is named: by its handle itself, which needs a privilege, or
// through its entry in /proc; found out by the first file made.
enum class Naming { Unknown, ByHandle, ByProcEntry, None };
std::atomic<Naming> naming{Naming::Unknown};

bool Link(Naming how, FileHandle file, int dir, const char* name) {
    if (how == Naming::ByHandle) return ::linkat(file, "", dir, name, AT_EMPTY_PATH) == 0;
    char entry[32];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", file);
    return ::linkat(AT_FDCWD, entry, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

constexpr int kUnnamed = O_WRONLY | O_TMPFILE | O_CLOEXEC;

// How the folder's unnamed files are named, tried on a file of the probe's own (a file
// once named and unnamed again takes no name any more): linked to a name of the
// probe's, removed at once. A name found taken answers too, as the file itself was
// reached before it. Unknown while the folder makes no unnamed files.
Naming FindNaming(int dir, const char* folder) {
    const FileHandle probe = ::openat(dir, folder, kUnnamed, 0600);
    if (probe == kInvalidHandle) return Naming::Unknown;
    const std::string name = std::string(folder) + "/.unnamed-probe." + std::to_string(::getpid());
    Naming found = Naming::None;
    for (const Naming how : {Naming::ByHandle, Naming::ByProcEntry}) {
        if (Link(how, probe, dir, name.c_str())) {
            ::unlinkat(dir, name.c_str(), 0);
            found = how;
            break;
        }
        if (errno == EEXIST) {
            found = how;
            break;
        }
    }
    ::close(probe);
    return found;
}

} // namespace

FileHandle CreateUnnamedFile(int dir, const char* folder) {
    if (naming.load() == Naming::Unknown) naming = FindNaming(dir, folder);
    if (naming.load() == Naming::Unknown || naming.load() == Naming::None) return kInvalidHandle;
    return ::openat(dir, folder, kUnnamed, 0666);
}

bool NameUnnamedFile(FileHandle file, int dir, const char* name) {
    return Link(naming.load(), file, dir, name);
}

} // namespace qm::platform
