#pragma once
// The compressor calls of the cabinet library (create, add file, flush, destroy) and
// the records they take. Entry points are found by name in the "cabinet.dll" backend
// beside the decompressor's.
#include "platform/cabinet/CabinetApi.h"

namespace qm::platform::cabinet {

// Compression type words: the low four bits the method, LZX and Quantum take their
// settings in the upper bits.
inline constexpr int kTypeStore = 0;
inline constexpr int kTypeMsZip = 1;
inline constexpr int kTypeQuantum = 2;
inline constexpr int kTypeLzx = 3;

enum FciErrorCode : std::int32_t {
    fcieNone = 0,
    fcieOpenSource = 1,
    fcieReadSource = 2,
    fcieAllocFail = 3,
    fcieTempFile = 4,
    fcieBadCompressionType = 5,
    fcieCabFile = 6,
    fcieUserAbort = 7,
    fcieMciFail = 8,
};

struct CabParameters {
    std::uint32_t MediaSize = 0;
    std::uint32_t FolderThreshold = 0;
    bool FailOnIncompressible = false;
    std::uint16_t SetID = 0;
    char DiskName[kPathBufferSize] = {};
    char CabinetName[kPathBufferSize] = {};
    char CabinetPath[kLocalPathBufferSize] = {};
};

// The callbacks only the compressor has. GetTempFile fills a name of at most size
// bytes; GetOpenInfo opens the source and gives its DOS date, time and attributes.
struct FciCallbacks {
    bool (*GetTempFile)(void* context, char* name, int size) = nullptr;
    std::intptr_t (*GetOpenInfo)(void* context, const char* name, std::uint16_t& date,
                                 std::uint16_t& time, std::uint16_t& attributes,
                                 int& error) = nullptr;
};

struct FciContextData;
using FciContext = FciContextData*;

using FciCreateFn = FciContext (*)(CabError& error, const CabFileCallbacks& files,
                                   const FciCallbacks& own, void* callbackContext,
                                   const CabParameters& parameters);
using FciAddFileFn = bool (*)(FciContext context, const char* source, const char* storedName,
                              bool execute, int typeWord);
using FciFlushCabinetFn = bool (*)(FciContext context, bool getNextCabinet);
using FciDestroyFn = bool (*)(FciContext context);

// Registers the compressor (store, MSZIP over zlib, LZX and Quantum) in the
// "cabinet.dll" backend.
void RegisterCabinetCompressor();

} // namespace qm::platform::cabinet
