#pragma once
// Temporary files and folders that must not outlive a program ended by SIGINT, SIGTERM
// or SIGHUP. The code that makes one holds its path while it exists and drops it once
// the path is removed or renamed into place; a program that installs the handlers has
// every held path removed when such a signal ends it.
#include <csignal>
#include <filesystem>

namespace qm::platform {

// Holds path (a file, or a folder whose files are removed with it). Paths beyond the
// table's room are not held.
void HoldTempPath(const std::filesystem::path& path);
// Drops a held path; nothing when it is not held.
void DropTempPath(const std::filesystem::path& path);
// Keeps the signals away while it lives: a path made and held in its scope is never
// left between the two.
class DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;

private:
    sigset_t old_;
};

// Installs the handlers: on SIGINT, SIGTERM or SIGHUP every held path is removed and
// the program ends by that signal.
void RemoveTempPathsOnInterrupt();

} // namespace qm::platform
