/*
 * Wraps descriptor calls so that interrupted and partial transfers are carried on, and builds file
 * replacement on top of them. A replacement starts as a temporary file in the folder of the
 * resolved target, is written through its handle, flushed, closed and then renamed over the
 * target. Temporary paths are put on hold when they are created and the hold is dropped once the
 * file is removed or renamed. Most failures are told through errno, so a caller must read it
 * before making another system call.
 */
#include "platform/PosixFile.h"

#include "platform/InterruptCleanup.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qm::platform {

namespace {
// Fits calls that report failure as a negative number with errno set. Any failure but EINTR goes
// back to the caller with errno as the call left it.
template <typename Call> auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}
} // namespace

FileHandle OpenFileHandle(const std::filesystem::path& path, FileAccess access,
                          FileDisposition disposition) {
    // Keeps the descriptor from passing into a program started with exec.
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (disposition) {
    case FileDisposition::OpenExisting:
        break;
    case FileDisposition::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case FileDisposition::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    }
    return RetryOnInterrupt([&] { return ::open(path.c_str(), flags, 0666); });
}

// Not repeated after EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
bool CloseFileHandle(FileHandle handle) {
    return ::close(handle) == 0;
}

// A read may bring less than asked: for 100 bytes, a first read of 60 is followed by one for 40 at
// offset 60. If a later read fails, the result is -1 even though the buffer holds the earlier
// bytes.
std::int64_t ReadFileHandle(FileHandle handle, void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = RetryOnInterrupt([&] {
            return ::read(handle, static_cast<char*>(buffer) + done,
                          static_cast<size_t>(count - done));
        });
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t ReadFileHandleOnce(FileHandle handle, void* buffer, std::int64_t count) {
    return RetryOnInterrupt([&] { return ::read(handle, buffer, static_cast<size_t>(count)); });
}

std::int64_t WriteFileHandle(FileHandle handle, const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = RetryOnInterrupt([&] {
            return ::write(handle, static_cast<const char*>(buffer) + done,
                           static_cast<size_t>(count - done));
        });
        // The count so far is returned, not -1, so a caller sees a failure only by comparing the
        // result with count.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t SeekFileHandle(FileHandle handle, std::int64_t offset, int origin) {
    // Indexed by origin, so the order of the entries is part of the interface.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    return ::lseek(handle, static_cast<off_t>(offset), kWhence[origin]);
}

std::int64_t FileHandleSize(FileHandle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return -1;
    return st.st_size;
}

bool TruncateFileHandle(FileHandle handle, std::int64_t size) {
    return RetryOnInterrupt([&] { return ::ftruncate(handle, static_cast<off_t>(size)); }) == 0;
}

bool GetFileHandleTimes(FileHandle handle, FileTimes& times) {
    struct statx st {};
    // With AT_EMPTY_PATH the empty name stands for the handle itself.
    if (::statx(handle, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
    // stx_mask tells which fields the file system filled in; without a birth time the change time
    // is used.
    times.created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
    times.modified = st.stx_mtime.tv_sec;
    times.accessed = st.stx_atime.tv_sec;
    return true;
}

bool LastErrorIsDiskFull() {
    return errno == ENOSPC || errno == EDQUOT;
}

FileHandle OpenUniqueFile(const std::filesystem::path& folder, const char* prefix,
                          std::filesystem::path& name) {
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // Must cover both the creation and the hold below, so that an interrupt between them does not
    // leave a file that nobody removes.
    const DeferInterrupts defer;
    const FileHandle handle = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (handle == kInvalidHandle) return handle;
    // mkostemp has written the chosen characters over the Xs, so pattern is now the real path.
    name = pattern;
    HoldTempPath(name);
    return handle;
}

std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder, const char* prefix) {
    std::filesystem::path name;
    const FileHandle handle = OpenUniqueFile(folder, prefix, name);
    if (handle != kInvalidHandle) ::close(handle);
    return name;
}

std::filesystem::path CreateUniqueFolder(const std::filesystem::path& folder, const char* prefix) {
    std::string name = (folder / (std::string(prefix) + "XXXXXX")).string();
    const DeferInterrupts defer;
    if (!::mkdtemp(name.data())) return {};
    HoldTempPath(name);
    return name;
}

mode_t NewFileMode() {
    // The mask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives 0644.
    return 0666 & ~mask;
}

// Follows links one at a time rather than asking for a canonical path, so a link to a missing file
// still yields the name to be created.
std::filesystem::path LinkTarget(const std::filesystem::path& path) {
    // As many links as the system follows in one path.
    constexpr int kMaxLinks = 40;
    std::filesystem::path p = path;
    std::error_code ec;
    for (int i = 0; i < kMaxLinks && std::filesystem::is_symlink(p, ec); ++i) {
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        // A relative link counts from the folder that holds it: /x/link containing conf/a leads to
        // /x/conf/a.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.lexically_normal();
}

// A private unique name in the folder of the target's LinkTarget.
FileHandle OpenSiblingFile(const std::filesystem::path& link, std::filesystem::path& name) {
    const std::filesystem::path target = LinkTarget(link);
    const auto folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const DeferInterrupts defer;
    const FileHandle handle = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (handle == kInvalidHandle) return handle;
    name = pattern;
    HoldTempPath(name);
    struct stat old {};
    // mkostemp creates the file with mode 0600, so the wanted bits are set afterwards; fchmod does
    // not apply the umask, which is why NewFileMode takes it off.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    ::fchmod(handle, mode);
    return handle;
}

std::filesystem::path CreateSiblingFile(const std::filesystem::path& target) {
    std::filesystem::path name;
    const FileHandle handle = OpenSiblingFile(target, name);
    if (handle != kInvalidHandle) ::close(handle);
    return name;
}

void RemoveTempFile(const std::filesystem::path& file) {
    ::unlink(file.c_str());
    DropTempPath(file);
}

// rename would replace a link itself, so the target is resolved first. Both names must lie on one
// file system, which OpenSiblingFile ensures by using the resolved target's folder.
bool ReplaceFile(const std::filesystem::path& file, const std::filesystem::path& target) {
    return ::rename(file.c_str(), LinkTarget(target).c_str()) == 0;
}

bool FlushFileHandle(FileHandle handle) {
    return ::fsync(handle) == 0;
}

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
    handle_ = OpenSiblingFile(target_, temp_);
}

// After a successful Commit both members are empty and nothing is left to do. After a failed one
// temp_ is still set, and the file is removed here.
ReplacementFile::~ReplacementFile() {
    if (handle_ != kInvalidHandle) ::close(handle_);
    if (!temp_.empty()) RemoveTempFile(temp_);
}

bool ReplacementFile::Commit() {
    if (handle_ == kInvalidHandle) return false;
    // The data must reach the device before the rename, or a crash could leave the target's name
    // on a file without its content.
    const bool written = FlushFileHandle(handle_);
    // The member is cleared before the close, so the destructor does not close the same number
    // again, whatever close returns.
    const int fd = std::exchange(handle_, kInvalidHandle);
    if (::close(fd) != 0 || !written) return false;
    if (!ReplaceFile(temp_, target_)) return false;
    DropTempPath(temp_);
    // Keeps the destructor from removing a path that no longer belongs to this object.
    temp_.clear();
    return true;
}

} // namespace qm::platform
