/*
 * Keeps a table of named libraries and their entry addresses inside the program and answers
 * lookups from it. RegisterLibrary fills the table, LoadLibraryQuiet hands out a pointer to a
 * module in it, and GetProcAddress searches that module.
 */
#include "platform/LibraryLoader.h"

#include "platform/Text.h"

#include <algorithm>
#include <deque>

namespace qm::platform {

namespace {

struct LibraryEntry {
    std::string name;
    ProcAddress address;
    PresenceCheck present;
};

} // namespace

struct LibraryModule {
    std::string name;
    std::vector<LibraryEntry> entries;
    bool enabled = true;
};

namespace {

// A deque keeps handles given out valid while further backends register.
std::deque<LibraryModule>& Modules() {
    // Built on first use, so a registration made during static initialisation finds it ready.
    static std::deque<LibraryModule> modules;
    return modules;
}

LibraryModule* Find(const std::string& name) {
    for (LibraryModule& m : Modules())
        if (EqualsNoCase(m.name, name)) return &m;
    return nullptr;
}

} // namespace

void RegisterLibrary(const std::string& name,
                     std::vector<std::pair<std::string, ProcAddress>> entries,
                     PresenceCheck present) {
    // A known library gains the entries, and a repeated entry takes the new address and check. Its
    // enabled flag stays as it was.
    LibraryModule* module = Find(name);
    if (!module) module = &Modules().emplace_back(LibraryModule{name, {}, true});
    for (auto& [entry, address] : entries) {
        const auto known = std::find_if(module->entries.begin(), module->entries.end(),
                                        [&](const LibraryEntry& e) { return e.name == entry; });
        if (known != module->entries.end())
            *known = {std::move(entry), address, present};
        else
            module->entries.push_back({std::move(entry), address, present});
    }
}

void SetLibraryEnabled(const std::string& name, bool enabled) {
    // An unknown name is ignored, so a library has to be registered before it can be disabled.
    if (LibraryModule* module = Find(name)) module->enabled = enabled;
}

ModuleHandle LoadLibraryQuiet(const std::string& name) {
    const LibraryModule* module = Find(name);
    // The flag is tested only here: a handle given out earlier still resolves entries after the
    // library is disabled.
    return module && module->enabled ? module : nullptr;
}

ProcAddress GetProcAddress(ModuleHandle module, const std::string& name) {
    if (!module) return nullptr;
    // Unlike library names, entry names must match in case. The presence check runs at each
    // lookup, so the answer may change; an entry without a check counts as present.
    for (const LibraryEntry& e : module->entries)
        if (e.name == name) return !e.present || e.present() ? e.address : nullptr;
    return nullptr;
}

} // namespace qm::platform
