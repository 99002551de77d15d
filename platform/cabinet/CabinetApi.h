#pragma once
// The shapes the cabinet library's callers and backends share: the error record, the
// file callbacks a context runs on, and the decompressor's notifications and calls.
// Entry points are found by name in the "cabinet.dll" backend (LibraryLoader.h).
#include <cstdint>

namespace qm::platform::cabinet {

inline constexpr const char* kCabinetLibrary = "cabinet.dll";

// A context's error record: the library's error code, its error type (the system
// error where one applies) and the error flag.
struct CabError {
    std::int32_t Code = 0;
    std::int32_t Type = 0;
    std::int32_t Flag = 0;
};

enum FdiErrorCode : std::int32_t {
    fdieNone = 0,
    fdieCabinetNotFound = 1,
    fdieNotACabinet = 2,
    fdieUnknownCabinetVersion = 3,
    fdieCorruptCabinet = 4,
    fdieAllocFail = 5,
    fdieBadCompressionType = 6,
    fdieMdiFail = 7,
    fdieTargetFile = 8,
    fdieReserveMismatch = 9,
    fdieWrongCabinet = 10,
    fdieUserAbort = 11,
};

// Open flags the library passes to the open callback.
inline constexpr int kOpenReadOnly = 0x0000;
inline constexpr int kOpenWriteOnly = 0x0001;
inline constexpr int kOpenReadWrite = 0x0002;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenExclusive = 0x0400;
inline constexpr int kOpenBinary = 0x8000;

// The file callbacks of a context. Every call gets the context pointer given at
// creation, in place of a process-wide stack of callers. A handle is a non-negative
// number; -1 is a failure.
struct CabFileCallbacks {
    std::intptr_t (*Open)(void* context, const char* name, int openFlags, int shareMode,
                          int& error) = nullptr;
    std::uint32_t (*Read)(void* context, std::intptr_t handle, void* buffer, std::uint32_t count,
                          int& error) = nullptr;
    // Returns the count written; (std::uint32_t)-1 stops the library (user abort).
    std::uint32_t (*Write)(void* context, std::intptr_t handle, const void* buffer,
                           std::uint32_t count, int& error) = nullptr;
    int (*Close)(void* context, std::intptr_t handle, int& error) = nullptr;
    // origin 0 start, 1 current, 2 end; the new position or -1.
    std::int64_t (*Seek)(void* context, std::intptr_t handle, std::int64_t distance, int origin,
                         int& error) = nullptr;
    int (*Delete)(void* context, const char* name, int& error) = nullptr;
};

// Decompressor notifications.
enum FdiNotificationType : int {
    fdintCabinetInfo = 0,
    fdintPartialFile = 1,
    fdintCopyFile = 2,
    fdintCloseFileInfo = 3,
    fdintNextCabinet = 4,
    fdintEnumerate = 5,
};

// What a notification carries. CabinetInfo: Name1 next cabinet, Name2 next disk,
// Name3 this cabinet's path, SetID, CabinetIndex. CopyFile: Name1 entry name, Size,
// Date, Time, Attributes. CloseFileInfo: Name1, Handle, Date, Time, Attributes,
// Size = execute flag; after data of the entry that could not be decoded it comes with
// the error record set (fdieCorruptCabinet), and the copy goes on with the next entry
// when the answer clears the record. NextCabinet: Name1 cabinet name, Name2 disk, Name3 its path,
// ErrorCode; Name1 (kPathBufferSize) and Name3 (kLocalPathBufferSize) are buffers the
// answer may rewrite.
// CopyFile and PartialFile carry the record's Folder index. PartialFile, for an entry
// whose folder begins in a cabinet before that could not be read or joined: Name1,
// Name2 the previous cabinet, Name3 its disk.
inline constexpr int kPathBufferSize = 256;
// A local folder: any path the system takes, with its zero byte.
inline constexpr int kLocalPathBufferSize = 4096;
struct FdiNotification {
    std::int64_t Size = 0;
    char* Name1 = nullptr;
    const char* Name2 = "";
    char* Name3 = nullptr;
    void* UserData = nullptr;
    std::intptr_t Handle = -1;
    std::uint16_t Date = 0, Time = 0, Attributes = 0, SetID = 0, CabinetIndex = 0, Folder = 0;
    std::int32_t ErrorCode = 0;
};

// The answer: CopyFile a handle to write to, 0 to skip; CloseFileInfo non-zero for
// success; any notification -1 to abort.
using FdiNotify = std::intptr_t (*)(FdiNotificationType type, FdiNotification& n);

struct CabinetInfo {
    std::int64_t CabinetSize = 0;
    std::uint16_t FolderCount = 0, FileCount = 0, SetID = 0, CabinetIndex = 0;
    bool HasReserve = false, HasPrevious = false, HasNext = false;
};

struct FdiContextData;
using FdiContext = FdiContextData*;

// Entry points of the decompressor.
using FdiCreateFn = FdiContext (*)(const CabFileCallbacks& callbacks, void* callbackContext,
                                   int cpuType, CabError& error);
using FdiIsCabinetFn = bool (*)(FdiContext context, std::intptr_t handle, CabinetInfo& info);
// cabinetPath ends with a separator (or is empty); flags are 0.
using FdiCopyFn = bool (*)(FdiContext context, const char* cabinetName, const char* cabinetPath,
                           int flags, FdiNotify notify, void* userData);
using FdiDestroyFn = bool (*)(FdiContext context);

// Registers the decompressor backend (over libmspack) as "cabinet.dll".
void RegisterCabinetDecompressor();

} // namespace qm::platform::cabinet
