#pragma once
// Plain file-handle routines of the readers and writers. The opening routines return
// kInvalidHandle on failure; the calling component reports it (25235).
#include "platform/PosixFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qm {

// For writing: replaces an existing file when overwrite, else fails when it exists.
platform::FileHandle CreateWriteFile(const std::filesystem::path& fileName, bool overwrite);
// Clears a read-only state, opens the existing file for writing and moves to its end.
// A link or anything but a regular file is refused.
platform::FileHandle OpenAppendFile(const std::filesystem::path& fileName);
// Opens fileName for writing with the extra open flags (O_CREAT, O_TRUNC) without
// following a link in its last part; anything but a regular file (a pipe or device
// that could block or swallow the data) is refused.
platform::FileHandle OpenRegularForWrite(const std::filesystem::path& fileName, int extraFlags);
// Opens fileName for reading when it is a regular file or a link to one; anything else
// (a pipe, device, socket or folder) is refused at once, never waiting for a writer.
platform::FileHandle OpenRegularForRead(const std::filesystem::path& fileName);
// Why fileName cannot be opened as an archive, for the message: "not a regular file"
// for something there that is none, else empty.
std::string NotRegularDetail(const std::filesystem::path& fileName);

// The current position; -1 on failure.
std::int64_t FileGetPos(platform::FileHandle handle);
bool FileSeekOk(platform::FileHandle handle, std::int64_t distance, int origin);

// The size of a file that a 32-bit field must describe; 0 when the size cannot be
// read. A file of 4 GiB or more raises EngineError 25194 instead of wrapping.
std::uint32_t FileSize32(platform::FileHandle handle);

enum TFileDateKind { fdCreation = 0, fdLastWrite = 1, fdLastAccess = 2 };
// The file's creation (where recorded, else status-change), last-write or
// last-access time as a local DOS date-time; 0 when the times cannot be read.
std::uint32_t GetFileDosDate(platform::FileHandle handle, int which);

} // namespace qm
