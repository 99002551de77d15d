#pragma once
// Optional backends in place of the loadable libraries the engine asks for by name.
// A backend registers its entry points under the library's name at start; a caller
// loads it with LoadLibraryQuiet and takes the entry points by name. Disabling a
// library makes it look absent (how tests run without a backend). Entry points that
// need a system library opened at their first use come with a presence check: while
// it fails they are missing, as from a library that lacks them.
#include <string>
#include <utility>
#include <vector>

namespace qm::platform {

// Entry points are kept as a generic function pointer and cast back by the caller
// to the type it was registered with.
using ProcAddress = void (*)();
struct LibraryModule;
using ModuleHandle = const LibraryModule*;
// Whether entry points can work; asked when they are looked up, and only then.
using PresenceCheck = bool (*)();

// Registers the backend of name, or adds entries to it (an entry of a name it has is
// replaced); names compare without regard to case. present, when given, is the
// check of the entries of this call.
void RegisterLibrary(const std::string& name,
                     std::vector<std::pair<std::string, ProcAddress>> entries,
                     PresenceCheck present = nullptr);
void SetLibraryEnabled(const std::string& name, bool enabled);
// The backend of name, or null when none is registered or it is disabled. Never shows
// anything to the user.
ModuleHandle LoadLibraryQuiet(const std::string& name);
// The entry point of that name, or null (also while its presence check fails).
ProcAddress GetProcAddress(ModuleHandle module, const std::string& name);

template <typename F> F GetProc(ModuleHandle module, const std::string& name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}
template <typename F> ProcAddress AsProc(F f) {
    return reinterpret_cast<ProcAddress>(f);
}

} // namespace qm::platform
