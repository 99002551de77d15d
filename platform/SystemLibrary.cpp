/*
 * Opens libraries with dlopen, resolving all their symbols at once and keeping them out of other
 * libraries' lookups.
 */
#include "platform/SystemLibrary.h"

#include <dlfcn.h>

namespace qm::platform {

void* OpenSystemLibrary(const char* fileName) {
    return ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

ProcAddress FindSystemSymbol(void* library, const char* name) {
    // A null handle can mean the global search scope to dlsym, so it is caught here.
    return library ? reinterpret_cast<ProcAddress>(::dlsym(library, name)) : nullptr;
}

} // namespace qm::platform
