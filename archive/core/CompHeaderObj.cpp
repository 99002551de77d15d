#include "archive/core/CompHeaderObj.h"

#include <algorithm>

namespace qm {

int TCompHeaderObj::AddItem(const TCompFileInfo& info, const std::string& name, int headSize,
                            int rootDirLength, const void* head) {
    TCompHeaderItem item;
    item.Name = name;
    item.StoredName = name;
    item.RootLength = rootDirLength;
    item.Info = info;
    if (headSize > 0 && head) {
        const auto* bytes = static_cast<const std::uint8_t*>(head);
        item.Header.assign(bytes, bytes + headSize);
    }
    items_.push_back(std::move(item));
    const int index = Count() - 1;
    byName_.emplace(name, index);
    return index;
}

int TCompHeaderObj::IndexOf(const std::string& name) const {
    const auto [first, last] = byName_.equal_range(name);
    int best = -1;
    for (auto it = first; it != last; ++it)
        if (best < 0 || it->second < best) best = it->second;
    return best;
}

void TCompHeaderObj::SetName(int index, const std::string& name) {
    TCompHeaderItem& item = Item(index);
    const auto [first, last] = byName_.equal_range(item.Name);
    for (auto it = first; it != last; ++it)
        if (it->second == index) {
            byName_.erase(it);
            break;
        }
    item.Name = name;
    byName_.emplace(name, index);
}

void TCompHeaderObj::ClearItems() {
    items_.clear();
    byName_.clear();
    ArchiveComment.clear();
    Changed = false;
}

} // namespace qm
