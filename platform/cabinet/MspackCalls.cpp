/*
 * Binds libmspack's create and destroy calls by symbol name, with Load handed to LoadedCalls as
 * the function that fills the table.
 */
#include "platform/cabinet/MspackCalls.h"

#include "platform/SystemLibrary.h"

namespace qm::platform::cabinet {

namespace {

bool Load(MspackCalls& calls) {
    void* library = OpenSystemLibrary(kMspackFile);
    // True only when both pointers are bound.
    return BindSystemSymbol(library, "mspack_create_cab_decompressor",
                            calls.createCabDecompressor) &&
           BindSystemSymbol(library, "mspack_destroy_cab_decompressor",
                            calls.destroyCabDecompressor);
}

} // namespace

const MspackCalls* Mspack() {
    return LoadedCalls<MspackCalls, Load>();
}

} // namespace qm::platform::cabinet
