/*
 * Checks that several holders can share a lock on one file, and that a taker learns whether others
 * hold it.
 */
#include "platform/FileLock.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qm;

namespace {

TEST(SharedFileLock, OnlyATakerWithoutOtherHoldersIsAlone) {
    qm::testing::TempDir dir;
    const auto file = dir / "users.lck";
    std::optional<platform::SharedFileLock> first(file);
    EXPECT_TRUE(first->Held());
    EXPECT_TRUE(first->Alone());
    {
        const platform::SharedFileLock second(file);
        EXPECT_TRUE(second.Held());
        EXPECT_FALSE(second.Alone());
    }
    // With second gone at its scope's end, this leaves no holder, so the next taker is alone.
    first.reset();
    EXPECT_TRUE(platform::SharedFileLock(file).Alone());
    EXPECT_FALSE(platform::SharedFileLock(dir / "missing" / "users.lck").Held());
}

} // namespace
