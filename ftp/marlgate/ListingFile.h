#pragma once
// The file the listing requests write into: inside a private folder made for this
// process, both removed when the object goes.
#include <filesystem>

namespace qm::marlgate {

class ListingFile {
public:
    ListingFile();
    ~ListingFile();
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;

    // Empty when no private folder could be made.
    const std::filesystem::path& Path() const { return file_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

} // namespace qm::marlgate
