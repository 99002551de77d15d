#include "platform/FolderListing.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

std::map<std::string, ListedType> Listed(const std::string& folder, std::size_t atMost) {
    const auto names = ListFolder(folder, atMost);
    return names ? std::map<std::string, ListedType>(names->begin(), names->end())
                 : std::map<std::string, ListedType>{};
}

// Every name with its type, "." and ".." left out, also where the names fill more than
// one block of the system's records.
TEST(FolderListing, NamesAndTypesOfAFolderOfManyNames) {
    testing::TempDir dir;
    const fs::path folder = dir / "f";
    fs::create_directories(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("sub", folder / "link");
    constexpr int kFiles = 3000; // over 100 KB of records with names this long
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(folder / ("a-rather-long-file-name-" + std::to_string(i) + ".txt"));
    const auto names = Listed(folder.string(), 1 << 16);
    ASSERT_EQ(names.size(), kFiles + 3u);
    EXPECT_EQ(names.at("sub"), ListedType::Folder);
    EXPECT_EQ(names.at("pipe"), ListedType::Other);
    EXPECT_EQ(names.at("link"), ListedType::Link);
    EXPECT_EQ(names.at("a-rather-long-file-name-2999.txt"), ListedType::RegularFile);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const auto& n) { return n.second == ListedType::RegularFile; }),
              kFiles);
}

// No listing, rather than part of one: a folder over the bound, a missing folder, a
// link to a folder, a file.
TEST(FolderListing, NothingForWhatCannotBeListedWhole) {
    testing::TempDir dir;
    fs::create_directories(dir / "f");
    for (int i = 0; i < 5; ++i)
        std::ofstream(dir / "f" / std::to_string(i));
    fs::create_directory_symlink(dir / "f", dir / "link");
    EXPECT_TRUE(ListFolder((dir / "f").string(), 5));
    const std::string cases[] = {"over", "missing", "link", "file"};
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        const fs::path path = c == "over" ? dir / "f" : c == "file" ? dir / "f" / "0" : dir / c;
        EXPECT_FALSE(ListFolder(path.string(), c == "over" ? 4 : 1 << 16));
    }
}

} // namespace
} // namespace qm::platform
