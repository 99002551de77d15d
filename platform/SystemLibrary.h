#pragma once
// Libraries of the system opened while the program runs, by their versioned file name,
// so that a program maps a large library only in a run that needs it.
#include "platform/LibraryLoader.h"

namespace qm::platform {

// The library of that file name (for example "libz.so.1"), kept open for the rest of
// the process; null when it cannot be opened.
void* OpenSystemLibrary(const char* fileName);
// The entry point of that name, or null.
ProcAddress FindSystemSymbol(void* library, const char* name);

// The calls of a system library, bound by Load at the first use and kept for the rest
// of the process; null when Load failed.
template <typename Calls, bool (*Load)(Calls&)> const Calls* LoadedCalls() {
    static Calls calls;
    static const bool loaded = Load(calls);
    return loaded ? &calls : nullptr;
}

// Sets f to the entry point of that name; false when the library has none.
template <typename F> bool BindSystemSymbol(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(FindSystemSymbol(library, name));
    return f != nullptr;
}

} // namespace qm::platform
