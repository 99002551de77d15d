/*
 * Opens a lock file and takes a flock on it in the constructor; a failed open or lock shows only
 * in the flags.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace qm::platform {

namespace {
bool Flock(int fd, int operation) {
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}
} // namespace

FileLock::FileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_.valid() && Flock(fd_.get(), LOCK_EX);
}

SharedFileLock::SharedFileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    if (!fd_.valid()) return;
    // LOCK_NB makes this a probe: it fails at once while another holder exists, where plain
    // LOCK_EX would wait.
    alone_ = Flock(fd_.get(), LOCK_EX | LOCK_NB);
    held_ = Flock(fd_.get(), LOCK_SH);
    alone_ = alone_ && held_;
}

} // namespace qm::platform
