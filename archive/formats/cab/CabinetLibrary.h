#pragma once
// The cabinet library as the reader and writer use it: its entry points found by name
// (absent: substitutes that fail, and Loaded false), and the file callbacks that lead
// to the component given as the callback context.
#include "archive/formats/cab/CabinetFileHandler.h"
#include "platform/cabinet/CabinetApi.h"

namespace qm {

struct TFdiLibrary {
    bool Loaded = false;
    platform::cabinet::FdiCreateFn Create = nullptr;
    platform::cabinet::FdiIsCabinetFn IsCabinet = nullptr;
    platform::cabinet::FdiCopyFn Copy = nullptr;
    platform::cabinet::FdiDestroyFn Destroy = nullptr;
};

// The decompressor of the registered backend, looked up now.
TFdiLibrary BindFdiLibrary();

// A component that calls the library: its callbacks reach it through the context
// pointer. Reads, writes and seeks go to the file handler unless a component
// answers them itself.
class TCabinetCaller {
public:
    virtual ~TCabinetCaller() = default;
    virtual TCabinetFileHandler& FileHandler() = 0;
    virtual std::uint32_t CabRead(std::intptr_t handle, void* buffer, std::uint32_t count,
                                  int& error) {
        return FileHandler().Read(handle, buffer, count, error);
    }
    virtual std::uint32_t CabWrite(std::intptr_t handle, const void* buffer, std::uint32_t count,
                                   int& error) {
        return FileHandler().Write(handle, buffer, count, error);
    }
    virtual std::int64_t CabSeek(std::intptr_t handle, std::int64_t distance, int origin,
                                 int& error) {
        return FileHandler().Seek(handle, distance, origin, error);
    }
};

// Callbacks whose context is a TCabinetCaller*.
const platform::cabinet::CabFileCallbacks& CallerCallbacks();

} // namespace qm
