#include "archive/core/CompHeaderObj.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// The first item of name by a plain search, -1 when none.
int FirstOf(const TCompHeaderObj& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i).Name == name) return i;
    return -1;
}

// The name index through additions that make it grow and renames that free, take and
// share names, with many items of one name: every name finds its first item.
TEST(CompHeaderObj, NameIndexFindsTheFirstItemOfEachName) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("d" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".txt");
    std::mt19937 random(5);
    const auto anyName = [&] { return names[random() % names.size()]; };
    TCompHeaderObj list;
    for (int i = 0; i < 40; ++i)
        list.AddItem({}, anyName(), 0, 0, nullptr);
    EXPECT_EQ(list.IndexOf("missing"), -1);
    for (int step = 0; step < 3000; ++step) {
        if (step % 3 == 0)
            list.AddItem({}, anyName(), 0, 0, nullptr);
        else
            list.SetName(static_cast<int>(random() % static_cast<unsigned>(list.Count())), anyName());
        if (step % 50 != 0) continue;
        for (const std::string& name : names)
            ASSERT_EQ(list.IndexOf(name), FirstOf(list, name)) << name << " at step " << step;
    }
    EXPECT_EQ(list.IndexOf("missing"), -1);
}

// Removed items leave the others in order across block boundaries, a Replaces follows
// the item it names, and the name index and the source index see only what is left.
TEST(CompHeaderObj, RemovedItemsLeaveTheOthersInOrder) {
    TCompHeaderObj list;
    constexpr int kItems = 600;
    for (int i = 0; i < kItems; ++i) {
        const int index = list.AddItem({}, "n" + std::to_string(i), 0, 0, nullptr);
        list.Item(index).SourcePath = "/s/" + std::to_string(i);
        if (i >= 500) list.Item(index).Replaces = i - 500;
    }
    ASSERT_EQ(list.IndexOf("n3"), 3);
    std::vector<int> removed;
    for (int i = 1; i < kItems; i += 3)
        removed.push_back(i);
    list.RemoveItems(removed);
    ASSERT_EQ(list.Count(), kItems - static_cast<int>(removed.size()));
    int at = 0;
    for (int i = 0; i < kItems; ++i) {
        if (i % 3 == 1) {
            EXPECT_EQ(list.IndexOf("n" + std::to_string(i)), -1) << i;
            continue;
        }
        const TCompHeaderItem& item = list.Item(at);
        ASSERT_EQ(item.Name, "n" + std::to_string(i));
        EXPECT_EQ(list.IndexOf(item.Name), at);
        EXPECT_EQ(list.TakeWritten(item.SourcePath), at);
        // Items 500 on replace item i - 500, which stays when it is not one of the removed.
        if (i >= 500 && (i - 500) % 3 != 1) {
            EXPECT_EQ(list.Item(item.Replaces).Name, "n" + std::to_string(i - 500)) << i;
        }
        ++at;
    }
    EXPECT_EQ(list.AddItem({}, "after", 0, 0, nullptr), at);
    EXPECT_EQ(list.IndexOf("after"), at);
}

} // namespace
} // namespace qm
