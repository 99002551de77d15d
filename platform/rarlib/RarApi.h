#pragma once
// The RAR library's calls, records and callback messages as the RAR reader uses
// them. Entry points are found by name in the "unrar3.dll" backend (LibraryLoader.h).
#include <cstdint>

namespace qm::platform::rarlib {

inline constexpr const char* kRarLibrary = "unrar3.dll";

inline constexpr std::uint32_t kRarOpenExtract = 1;
inline constexpr int kRarSkip = 0;
inline constexpr int kRarTest = 1;
inline constexpr int kRarExtract = 2;

// Results of the calls.
enum RarResult : int {
    rarSuccess = 0,
    rarEndArchive = 10,
    rarNoMemory = 11,
    rarBadData = 12,
    rarBadArchive = 13,
    rarUnknownFormat = 14,
    rarOpenError = 15,
    rarCreateError = 16,
    rarCloseError = 17,
    rarReadError = 18,
    rarWriteError = 19,
    rarBrokenVolumes = 21,
    rarBadPassword = 22,
    // An entry this backend cannot decode because it is encrypted.
    rarEncrypted = 26,
    // An entry whose name does not fit the header's name field (kRarNameSize); the
    // header comes with every other field and an empty name, and the walk goes on.
    rarNameTooLong = 27,
    // The callback asked to stop.
    rarAborted = 255,
};

// Callback messages: P1 and P2 by message.
enum RarMessage : unsigned {
    rarChangeVolume = 0, // P1 the volume name buffer (kRarVolumeNameSize), P2 0 (ask)
    rarProcessData = 1,  // P1 the block, P2 its size
    rarNeedPassword = 2, // P1 the password buffer, P2 its size
};
inline constexpr int kRarVolumeNameSize = 1024;

using RarCallback = int (*)(unsigned message, void* userData, std::intptr_t p1, std::intptr_t p2);

struct RarOpenArchiveData {
    const char* ArcName = nullptr;
    std::uint32_t OpenMode = 0;
    std::uint32_t OpenResult = 0;
    char* CmtBuf = nullptr;
    std::uint32_t CmtBufSize = 0;
    std::uint32_t CmtSize = 0;
    std::uint32_t CmtState = 0;
};

// The header's name fields: a name and its zero byte (a Linux path is at most 4,095
// bytes; RAR names may be longer).
inline constexpr int kRarNameSize = 4096;

struct RarHeaderData {
    char ArcName[kRarNameSize];
    char FileName[kRarNameSize];
    std::uint32_t Flags;
    std::uint32_t PackSize;
    std::uint32_t UnpSize;
    std::uint32_t HostOS;
    std::uint32_t FileCRC;
    std::uint32_t FileTime;
    std::uint32_t UnpVer;
    std::uint32_t Method;
    std::uint32_t FileAttr;
    char* CmtBuf;
    std::uint32_t CmtBufSize;
    std::uint32_t CmtSize;
    std::uint32_t CmtState;
};

struct RarArchiveData;
using RarHandle = RarArchiveData*;

using RarOpenArchiveFn = RarHandle (*)(RarOpenArchiveData& data);
using RarCloseArchiveFn = int (*)(RarHandle handle);
using RarReadHeaderFn = int (*)(RarHandle handle, RarHeaderData& header);
using RarProcessFileFn = int (*)(RarHandle handle, int operation, const char* destPath,
                                 const char* destName);
using RarSetCallbackFn = void (*)(RarHandle handle, RarCallback callback, void* userData);

// Registers the backend (RAR 4 archives over libarchive) as "unrar3.dll".
void RegisterRarLibrary();

} // namespace qm::platform::rarlib
