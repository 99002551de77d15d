/*
 * Opens files for the readers and writers and answers questions about open handles, such as
 * position, size and DOS time. The openers for existing files go through OpenRegular, which hands
 * out a handle only after checking that it belongs to a regular file. A handle that fails a later
 * step is closed before kInvalidHandle is returned, so the caller has nothing to release on
 * failure.
 */
#include "archive/core/FileHandles.h"

#include "archive/core/DosDate.h"
#include "archive/core/EngineError.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qm {

using namespace platform;

FileHandle CreateWriteFile(const std::filesystem::path& fileName, bool overwrite) {
    return OpenFileHandle(fileName, FileAccess::Write,
                          overwrite ? FileDisposition::CreateAlways : FileDisposition::CreateNew);
}

namespace {

// Opens without waiting (a pipe would wait for its other end) and keeps only a regular
// file, made blocking again.
FileHandle OpenRegular(const std::filesystem::path& fileName, int flags) {
    // The mode 0666, reduced by the process's umask, matters only when the flags include O_CREAT.
    const FileHandle handle = ::open(fileName.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (handle == kInvalidHandle) return handle;
    struct stat st {};
    // The check looks at the open handle, not the path, so it describes the very file that was
    // opened even if the path changes meanwhile.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseFileHandle(handle);
        return kInvalidHandle;
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

} // namespace

FileHandle OpenRegularForWrite(const std::filesystem::path& fileName, int extraFlags) {
    return OpenRegular(fileName, O_WRONLY | O_NOFOLLOW | extraFlags);
}

FileHandle OpenRegularForRead(const std::filesystem::path& fileName) {
    return OpenRegular(fileName, O_RDONLY);
}

std::string NotRegularDetail(const std::filesystem::path& fileName) {
    struct stat st {};
    // stat follows links, so a link to a pipe is described by the pipe; a path that cannot be
    // examined gives the empty text.
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file"
                                                                       : std::string();
}

FileHandle OpenAppendFile(const std::filesystem::path& fileName) {
    struct stat st {};
    // lstat turns a link away before the chmod below, which would otherwise change the mode of the
    // link's target.
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kInvalidHandle;
    // The owner's write permission is added and stays set afterwards. A failed chmod is not
    // reported here; the open that follows decides.
    if (!(st.st_mode & S_IWUSR)) ::chmod(fileName.c_str(), (st.st_mode & 07777) | S_IWUSR);
    const FileHandle handle = OpenRegularForWrite(fileName, 0);
    if (handle != kInvalidHandle && SeekFileHandle(handle, 0, 2) < 0) {
        CloseFileHandle(handle);
        return kInvalidHandle;
    }
    return handle;
}

std::int64_t FileGetPos(FileHandle handle) {
    // A move by 0 from the current position (origin 1) changes nothing and returns where the
    // handle stands.
    return SeekFileHandle(handle, 0, 1);
}

bool FileSeekOk(FileHandle handle, std::int64_t distance, int origin) {
    return SeekFileHandle(handle, distance, origin) >= 0;
}

std::uint32_t FileSize32(FileHandle handle) {
    const std::int64_t size = FileHandleSize(handle);
    if (size < 0) return 0;
    // The largest size let through is 4294967295, the last that fits the cast below.
    if (size > 0xFFFFFFFFll) throw EngineError(msgFileSizeExceedsOs);
    return static_cast<std::uint32_t>(size);
}

std::uint32_t GetFileDosDate(FileHandle handle, int which) {
    FileTimes times;
    if (!GetFileHandleTimes(handle, times)) return 0;
    switch (which) {
    case fdCreation:
        return FileTimeToDosDateTime(times.created);
    case fdLastWrite:
        return FileTimeToDosDateTime(times.modified);
    case fdLastAccess:
        return FileTimeToDosDateTime(times.accessed);
    default:
        return 0;
    }
}

} // namespace qm
