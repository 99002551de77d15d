#include "platform/cabinet/MspackCalls.h"

#include "platform/SystemLibrary.h"

namespace qm::platform::cabinet {

namespace {

bool Load(MspackCalls& calls) {
    void* library = OpenSystemLibrary(kMspackFile);
    return BindSystemSymbol(library, "mspack_create_cab_decompressor",
                            calls.createCabDecompressor) &&
           BindSystemSymbol(library, "mspack_destroy_cab_decompressor",
                            calls.destroyCabDecompressor);
}

} // namespace

const MspackCalls* Mspack() {
    static MspackCalls calls;
    static const bool loaded = Load(calls);
    return loaded ? &calls : nullptr;
}

} // namespace qm::platform::cabinet
