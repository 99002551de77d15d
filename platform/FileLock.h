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

} // namespace qm::platform
