#pragma once
// The damaged copies the hostile tests run the engine over: an archive cut at each
// offset and with one bit flipped at each offset (a different bit by offset).
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace qm::testing {

// Writes each damaged copy of archive to a file in work and calls run(file), which
// returns how many entries it found; a cut copy never finds more than the whole.
template <class Run>
void RunDamagedCopies(const std::filesystem::path& archive, const std::filesystem::path& work,
                      Run run) {
    const std::string bytes = ReadFile(archive);
    const std::size_t entries = run(archive);
    const std::filesystem::path damaged = work / ("damaged" + archive.extension().string());
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
        WriteFile(damaged, bytes.substr(0, offset));
        EXPECT_LE(run(damaged), entries) << "cut at " << offset;
        std::string flipped = bytes;
        flipped[offset] = static_cast<char>(flipped[offset] ^ (1 << (offset % 8)));
        WriteFile(damaged, flipped);
        run(damaged);
    }
}

} // namespace qm::testing
