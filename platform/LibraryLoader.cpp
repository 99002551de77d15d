#include "platform/LibraryLoader.h"

#include "platform/Text.h"

#include <algorithm>
#include <deque>

namespace qm::platform {

struct LibraryModule {
    std::string name;
    std::vector<std::pair<std::string, ProcAddress>> entries;
    bool enabled = true;
    PresenceCheck present = nullptr;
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
                     std::vector<std::pair<std::string, ProcAddress>> entries,
                     PresenceCheck present) {
    LibraryModule* module = Find(name);
    if (!module) module = &Modules().emplace_back(LibraryModule{name, {}, true, nullptr});
    if (present) module->present = present;
    for (auto& entry : entries) {
        const auto known = std::find_if(module->entries.begin(), module->entries.end(),
                                        [&](const auto& e) { return e.first == entry.first; });
        if (known != module->entries.end())
            known->second = entry.second;
        else
            module->entries.push_back(std::move(entry));
    }
}

void SetLibraryEnabled(const std::string& name, bool enabled) {
    if (LibraryModule* module = Find(name)) module->enabled = enabled;
}

ModuleHandle LoadLibraryQuiet(const std::string& name) {
    const LibraryModule* module = Find(name);
    const bool works = module && module->enabled && (!module->present || module->present());
    return works ? module : nullptr;
}

ProcAddress GetProcAddress(ModuleHandle module, const std::string& name) {
    if (!module) return nullptr;
    for (const auto& [entry, address] : module->entries)
        if (entry == name) return address;
    return nullptr;
}

} // namespace qm::platform
