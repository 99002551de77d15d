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

} // namespace
} // namespace qm
