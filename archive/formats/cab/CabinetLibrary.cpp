/*
 * Connects the engine to the system cabinet library. BindFdiLibrary looks up the decompressor's
 * entry points, and CallerCallbacks supplies the file functions the library calls back. Those
 * functions hold no state: each turns its context pointer into a TCabinetCaller and passes the
 * call on.
 */
#include "archive/formats/cab/CabinetLibrary.h"

#include "platform/LibraryLoader.h"

namespace qm {

using namespace platform::cabinet;

namespace {

FdiContext NoCreate(const CabFileCallbacks&, void*, int, CabError&) {
    return nullptr;
}
bool NoIsCabinet(FdiContext, std::intptr_t, CabinetInfo&) {
    return true;
}
bool NoCopy(FdiContext, const char*, const char*, int, FdiNotify, void*) {
    return true;
}
bool NoDestroy(FdiContext) {
    return true;
}

// The pointer must have been a TCabinetCaller* when it became void*. A derived object's own
// address may differ, so callers convert to the base first.
TCabinetCaller& Caller(void* context) {
    return *static_cast<TCabinetCaller*>(context);
}

} // namespace

TFdiLibrary BindFdiLibrary() {
    TFdiLibrary lib;
    const platform::ModuleHandle module = platform::LoadLibraryQuiet(kCabinetLibrary);
    lib.Create = platform::GetProc<FdiCreateFn>(module, "FDICreate");
    lib.IsCabinet = platform::GetProc<FdiIsCabinetFn>(module, "FDIIsCabinet");
    lib.Copy = platform::GetProc<FdiCopyFn>(module, "FDICopy");
    lib.Destroy = platform::GetProc<FdiDestroyFn>(module, "FDIDestroy");
    // All or nothing: with three of the four functions found, the set still counts as absent and
    // every pointer is replaced, so none stays null.
    lib.Loaded = lib.Create && lib.IsCabinet && lib.Copy && lib.Destroy;
    if (!lib.Loaded) lib = {false, NoCreate, NoIsCabinet, NoCopy, NoDestroy};
    return lib;
}

// One table serves every caller, since the context tells them apart. Open, Close and Delete go
// straight to the file handler; reads, writes and seeks pass through virtual methods that a
// component can override.
const CabFileCallbacks& CallerCallbacks() {
    static const CabFileCallbacks callbacks{
        [](void* c, const char* name, int flags, int share, int& error) {
            return Caller(c).FileHandler().Open(name, flags, share, error);
        },
        [](void* c, std::intptr_t h, void* buffer, std::uint32_t count, int& error) {
            return Caller(c).CabRead(h, buffer, count, error);
        },
        [](void* c, std::intptr_t h, const void* buffer, std::uint32_t count, int& error) {
            return Caller(c).CabWrite(h, buffer, count, error);
        },
        [](void* c, std::intptr_t h, int& error) { return Caller(c).FileHandler().Close(h, error); },
        [](void* c, std::intptr_t h, std::int64_t distance, int origin, int& error) {
            return Caller(c).CabSeek(h, distance, origin, error);
        },
        [](void* c, const char* name, int& error) {
            return Caller(c).FileHandler().Delete(name, error);
        },
    };
    return callbacks;
}

} // namespace qm
