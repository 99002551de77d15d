/*
 * Maps folders, sites and file names to icon indices. File icons are numbered in the order their
 * extensions first appear, and extensions_ only grows, so an index stays valid for the life of the
 * object.
 */
#include "ftp/marlgate/IconIndex.h"

#include "platform/Text.h"

#include <algorithm>

namespace qm::marlgate {

int IconIndex::GetSpecialFolderIconIndex(SpecialFolder folder) {
    return folder == SpecialFolder::Network ? kNetwork : kDrives;
}

int IconIndex::StoredIconIndex(int stored) {
    return stored == kFolder || stored == kNetwork ? stored : kDrives;
}

int IconIndex::GetFileIconIndex(std::string_view name) {
    const auto slash = name.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Searching after the last slash keeps a dot in a folder name out: "a.d/readme" has no
    // extension. It shares one icon with "readme.", whose extension is empty too.
    const auto dot = base.find_last_of('.');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : platform::ToLowerAscii(base.substr(dot + 1));
    const auto found = std::find(extensions_.begin(), extensions_.end(), extension);
    if (found != extensions_.end()) {
        return kFirstFileIcon + static_cast<int>(found - extensions_.begin());
    }
    extensions_.push_back(extension);
    // The first extension gets 3, the second 4.
    return kFirstFileIcon + static_cast<int>(extensions_.size()) - 1;
}

std::string IconIndex::ExtensionOf(int index) const {
    const int slot = index - kFirstFileIcon;
    if (slot < 0 || slot >= static_cast<int>(extensions_.size())) return {};
    return extensions_[static_cast<std::size_t>(slot)];
}

} // namespace qm::marlgate
