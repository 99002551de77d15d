#include "platform/LibraryLoader.h"

#include "platform/Text.h"

#include <deque>

namespace qm::platform {

struct LibraryModule {
    std::string name;
    std::vector<std::pair<std::string, ProcAddress>> entries;
    bool enabled = true;
};

namespace {

// A deque keeps handles given out valid while further backends register.
std::deque<LibraryModule>& Modules() {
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
                     std::vector<std::pair<std::string, ProcAddress>> entries) {
    LibraryModule* module = Find(name);
    if (!module) module = &Modules().emplace_back(LibraryModule{name, {}, true});
    module->entries = std::move(entries);
}

void SetLibraryEnabled(const std::string& name, bool enabled) {
    if (LibraryModule* module = Find(name)) module->enabled = enabled;
}

ModuleHandle LoadLibraryQuiet(const std::string& name) {
    const LibraryModule* module = Find(name);
    return module && module->enabled ? module : nullptr;
}

ProcAddress GetProcAddress(ModuleHandle module, const std::string& name) {
    if (!module) return nullptr;
    for (const auto& [entry, address] : module->entries)
        if (entry == name) return address;
    return nullptr;
}

} // namespace qm::platform
