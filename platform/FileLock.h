#pragma once
#include "platform/UniqueFd.h"

#include <filesystem>

namespace qm::platform {

// Holds an exclusive flock on a lock file (created when missing) while it lives.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    bool Held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

// A lock file that every process using a shared resource holds shared while it lives.
// The process that takes it while no other holds it learns that it is alone; the
// kernel lets go of it when its holder ends, however it ends.
class SharedFileLock {
public:
    explicit SharedFileLock(const std::filesystem::path& lockFile);
    bool Held() const { return held_; }
    // No other process held the lock when this one took it.
    bool Alone() const { return alone_; }

private:
    UniqueFd fd_;
    bool held_ = false;
    bool alone_ = false;
};

} // namespace qm::platform
