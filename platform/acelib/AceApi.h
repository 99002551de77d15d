#pragma once
// The ACE library's calls, records and callbacks as the ACE reader uses them. No
// backend for it exists in this build: "unacev2.dll" is never registered, so the
// reader finds it absent; tests register a fake under that name.
#include <cstddef>
#include <cstdint>

namespace qm::platform::acelib {

inline constexpr const char* kAceLibrary = "unacev2.dll";

// Callback answers.
inline constexpr int kAceContinue = 0;
inline constexpr int kAceSkip = 1; // this entry only (also "no" to a question)
inline constexpr int kAceAbort = 2;

// Messages.
inline constexpr int kAceInfoFileList = 281;
inline constexpr int kAceInfoCountRestart = 282;
inline constexpr int kAceInfoCountEntry = 320;
inline constexpr int kAceRequestNextVolume = 801;
inline constexpr int kAceRequestTargetExists = 832;
inline constexpr int kAceRequestPassword = 835;
inline constexpr int kAceStateProgress = 7;
inline constexpr int kAceStateResult = 8;
inline constexpr int kAceStateEntry = 1040;
// Request types and state operations.
inline constexpr int kAceRequestArchive = 1;
inline constexpr int kAceRequestFile = 2;
inline constexpr int kAceOperationTest = 1;
inline constexpr int kAceOperationExtract = 3;

struct AceGlobalData;

// What every callback gets. Fields not named for a message are left zero.
struct AceCallbackData {
    AceGlobalData* Global = nullptr;
    int Code = 0;
    // Request: kAceRequestArchive or kAceRequestFile. State 1040, 7 and 8: the
    // operation (kAceOperationTest or kAceOperationExtract). Info 281: the list type.
    int Type = 0;
    // The entry: its stored name, the library's target path (a buffer of
    // TargetSize bytes the answer to 832 may rewrite), sizes, DOS time, attributes.
    const char* FileName = "";
    char* Target = nullptr;
    std::size_t TargetSize = 0;
    std::uint32_t PackedSize = 0, UnpackedSize = 0, FileTime = 0, Attributes = 0;
    // 801: the volume number and a buffer for its name. 835: the password buffer.
    int Volume = 0;
    char* Buffer = nullptr;
    std::size_t BufferSize = 0;
    // 7: a block of decoded data.
    const void* Block = nullptr;
    std::size_t BlockSize = 0;
    // 8: whether the entry's CRC matched.
    bool CrcOk = false;
};

using AceCallback = int (*)(AceCallbackData& data);

struct AceGlobalData {
    void* Obj = nullptr; // the caller's object
    std::uint32_t MaxArchiveTestBytes = 0x1FFFF;
    std::uint32_t MaxFileBufSize = 0x2FFFF;
    char* CommentBuf = nullptr;
    std::uint32_t CommentBufSize = 0;
    const char* TempDir = "";
    AceCallback InfoCallback = nullptr;
    AceCallback ErrorCallback = nullptr;
    AceCallback StateCallback = nullptr;
    AceCallback RequestCallback = nullptr;
};

struct AceInitDllData {
    AceGlobalData GlobalData;
};

struct AceFilesToProcess {
    const char* FileList = "";
    const char* ExcludeList = "";
    const char* FullMatch = "";
    int RecurseSubDirs = -1;
};

struct AceTestData {
    AceFilesToProcess Files;
    const char* DecryptPassword = "";
};

struct AceExtractData {
    AceFilesToProcess Files;
    const char* DestinationDir = "";
    int ExcludePath = 0; // -1: stored folders left out
    const char* DecryptPassword = "";
};

// Entry points, each 0 on success.
using AceInitDllFn = int (*)(AceInitDllData& data);
using AceReadArchiveDataFn = int (*)(const char* archive, void* data);
using AceListFn = int (*)(const char* archive, void* data);
using AceTestFn = int (*)(const char* archive, AceTestData& data);
using AceExtractFn = int (*)(const char* archive, AceExtractData& data);

} // namespace qm::platform::acelib
