/*
 * Finds the running executable through the /proc/self/exe link; when that link cannot be read, its
 * folder falls back to the current directory.
 */
#include "platform/ProgramFolder.h"

namespace qm::platform {

std::filesystem::path ProgramFile() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path ProgramFolder() {
    const auto exe = ProgramFile();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

} // namespace qm::platform
