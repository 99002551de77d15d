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
    if (indexed_) byName_.emplace(name, index);
    return index;
}

void TCompHeaderObj::Reserve(int count) {
    items_.reserve(static_cast<std::size_t>(std::max(count, 0)));
}

void TCompHeaderObj::IndexNames() {
    if (indexed_) return;
    byName_.reserve(items_.size());
    for (int i = 0; i < Count(); ++i)
        byName_.emplace(items_[static_cast<std::size_t>(i)].Name, i);
    indexed_ = true;
}

int TCompHeaderObj::IndexOf(const std::string& name) {
    IndexNames();
    const auto found = byName_.find(name);
    return found == byName_.end() ? -1 : found->second;
}

int TCompHeaderObj::TakeWritten(const std::string& sourcePath) {
    if (!sourcesIndexed_) {
        for (int i = 0; i < Count(); ++i) {
            const TCompHeaderItem& item = items_[static_cast<std::size_t>(i)];
            if (item.Info.Action == caCompress && !item.SourcePath.empty())
                bySource_.emplace(item.SourcePath, i);
        }
        sourcesIndexed_ = true;
    }
    const auto found = bySource_.find(sourcePath);
    if (found == bySource_.end()) return -1;
    const int index = found->second;
    bySource_.erase(found);
    return index;
}

void TCompHeaderObj::SetName(int index, const std::string& name) {
    IndexNames();
    TCompHeaderItem& item = Item(index);
    const auto old = byName_.find(item.Name);
    if (old != byName_.end() && old->second == index) {
        byName_.erase(old);
        // Another item of the old name takes its place in the index.
        for (int i = index + 1; i < Count(); ++i)
            if (items_[static_cast<std::size_t>(i)].Name == item.Name) {
                byName_.emplace(item.Name, i);
                break;
            }
    }
    item.Name = name;
    const auto [at, added] = byName_.emplace(name, index);
    if (!added && at->second > index) at->second = index;
}

void TCompHeaderObj::ClearItems() {
    items_.clear();
    byName_.clear();
    indexed_ = false;
    bySource_.clear();
    sourcesIndexed_ = false;
    ArchiveComment.clear();
    Changed = false;
}

} // namespace qm
