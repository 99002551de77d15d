/*
 * Creates a uniquely named temporary folder and removes it with its contents on destruction. If
 * creation fails, both paths stay empty and the destructor has nothing to remove.
 */
#include "ftp/marlgate/ListingFile.h"

#include <cstdlib>
#include <string>

namespace qm::marlgate {

ListingFile::ListingFile() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "marlgate-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself.
    if (error || ::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    file_ = folder_ / "FTPDIR.TXT";
}

ListingFile::~ListingFile() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace qm::marlgate
