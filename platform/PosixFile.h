#pragma once
// The file-handle layer of the archive engine: open, read, write, seek and size a
// file descriptor with 64-bit positions, create unique temporary files, and
// replace a file by writing a new one beside it and renaming it over the old one.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <sys/types.h>

namespace qm::platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidHandle = -1;

enum class FileAccess { Read, Write, ReadWrite };
enum class FileDisposition {
    OpenExisting, // fails when the file is missing
    CreateNew,    // fails when the file exists
    CreateAlways  // creates, or truncates an existing file
};

// kInvalidHandle on failure, with errno set. New files get mode 0666 less the umask.
FileHandle OpenFileHandle(const std::filesystem::path& path, FileAccess access,
                          FileDisposition disposition);
bool CloseFileHandle(FileHandle handle);

// Reads until count bytes arrived or the file ends; -1 on failure.
std::int64_t ReadFileHandle(FileHandle handle, void* buffer, std::int64_t count);
// One read of at most count bytes: of a regular file, fewer only where it ends. -1 on
// failure.
std::int64_t ReadFileHandleOnce(FileHandle handle, void* buffer, std::int64_t count);
// Writes until count bytes are out or the system refuses more; the bytes written
// (errno tells why when fewer than count).
std::int64_t WriteFileHandle(FileHandle handle, const void* buffer, std::int64_t count);

// origin 0 from the beginning, 1 from the current position, 2 from the end. The new
// position, or -1 on failure.
std::int64_t SeekFileHandle(FileHandle handle, std::int64_t offset, int origin);
// -1 on failure.
std::int64_t FileHandleSize(FileHandle handle);
bool TruncateFileHandle(FileHandle handle, std::int64_t size);

struct FileTimes {
    std::time_t created = 0; // birth time where the file system records it, else the change time
    std::time_t modified = 0;
    std::time_t accessed = 0;
};
bool GetFileHandleTimes(FileHandle handle, FileTimes& times);

// True when the last failed call ran out of space (disk full or quota).
bool LastErrorIsDiskFull();

// A new, empty file named prefix + six random characters in folder; its path, empty
// when it cannot be created. The path is held for removal on interrupt
// (InterruptCleanup.h) until RemoveTempFile or DropTempPath.
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder, const char* prefix);
// The same file left open for reading and writing: its handle, kInvalidHandle when it
// cannot be created, and its path in name. A file written through this handle is never
// opened again with truncation, which on some file systems (ext4) has the file's data
// flushed to the disk by its close.
FileHandle OpenUniqueFile(const std::filesystem::path& folder, const char* prefix,
                          std::filesystem::path& name);

// The file a path names once its symbolic links are followed (the path itself when it
// is none): what replaces a file is written there, so a link to it stays a link.
std::filesystem::path LinkTarget(const std::filesystem::path& path);
// A new, empty file beside target (same folder, a private unique name) that carries
// an existing target's permission bits, 0666 less the umask for a new target; its
// path, empty when it cannot be created. Held for removal on interrupt as above.
std::filesystem::path CreateSiblingFile(const std::filesystem::path& target);
// The same file left open for reading and writing, as OpenUniqueFile leaves its own.
FileHandle OpenSiblingFile(const std::filesystem::path& target, std::filesystem::path& name);
// A new, empty folder named prefix + six random characters in folder, held for removal
// on interrupt; its path, empty when it cannot be created.
std::filesystem::path CreateUniqueFolder(const std::filesystem::path& folder, const char* prefix);
// Removes a temporary file and drops its hold.
void RemoveTempFile(const std::filesystem::path& file);
// Mode bits of a new file: 0666 less the umask.
mode_t NewFileMode();
// Renames file over target (LinkTarget of it) in one step; false (errno set) when it
// cannot.
bool ReplaceFile(const std::filesystem::path& file, const std::filesystem::path& target);
// Writes the file's data through to its device; false (errno set) on failure.
bool FlushFileHandle(FileHandle handle);

// A file that will replace target: written beside it under a temporary name and
// renamed over it by Commit, so the target holds its old or its new content and
// never a mix. An existing target's permission bits carry over. Without a Commit the
// temporary file is removed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // kInvalidHandle (errno set) when the temporary file could not be created.
    FileHandle handle() const { return handle_; }
    // Flushes, closes and renames; false (errno set) on failure, the target untouched.
    bool Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    FileHandle handle_ = kInvalidHandle;
};

} // namespace qm::platform
