/*
 * Fills the table of libarchive pointers from the macro list that also declares its fields.
 */
#include "platform/rarlib/LibArchiveCalls.h"

#include "platform/SystemLibrary.h"

namespace qm::platform::rarlib {

namespace {

bool Load(LibArchiveCalls& calls) {
    void* library = OpenSystemLibrary(kLibArchiveFile);
    if (!library) return false;
    bool bound = true;
// The lookup stands before "&& bound", so later names are still looked up after one fails.
#define QM_LIBARCHIVE_BIND(name) bound = BindSystemSymbol(library, #name, calls.name) && bound;
    QM_LIBARCHIVE_CALLS(QM_LIBARCHIVE_BIND)
#undef QM_LIBARCHIVE_BIND
    return bound;
}

} // namespace

const LibArchiveCalls* LibArchive() {
    return LoadedCalls<LibArchiveCalls, Load>();
}

} // namespace qm::platform::rarlib
