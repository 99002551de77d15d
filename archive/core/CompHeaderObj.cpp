/*
 * Keeps the archive's entries in fixed-size blocks and finds them by name through a hash table or
 * by source path through a second index. Both indexes are built at the first search. The name
 * table is then kept up by AddItem and SetName, while removing or clearing items drops both. Names
 * must therefore be changed through SetName once a search has been made.
 */
#include "archive/core/CompHeaderObj.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace qm {

int TCompHeaderObj::AddItem(const TCompFileInfo& info, const std::string& name, int headSize,
                            int rootDirLength, const void* head) {
    // Growth adds a block and leaves the existing ones where they are, so references to items stay
    // valid while entries are appended.
    if (count_ == blocks_.size() * kBlockItems)
        blocks_.push_back(std::make_unique<TCompHeaderItem[]>(kBlockItems));
    TCompHeaderItem& item = At(count_++);
    item.Name = name;
    item.StoredName = name;
    item.RootLength = rootDirLength;
    item.Info = info;
    if (headSize > 0 && head) {
        const auto* bytes = static_cast<const std::uint8_t*>(head);
        item.Header.assign(bytes, bytes + headSize);
    }
    const int index = Count() - 1;
    if (indexed_) IndexName(name, index);
    return index;
}

void TCompHeaderObj::Reserve(int count) {
    // Makes room for block pointers, not for items, rounding up to whole blocks; a negative count
    // is taken as 0.
    blocks_.reserve((static_cast<std::size_t>(std::max(count, 0)) + kBlockItems - 1) / kBlockItems);
}

std::size_t TCompHeaderObj::Checked(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= count_)
        throw std::out_of_range("header list index");
    return static_cast<std::size_t>(index);
}

namespace {

std::size_t NameHash(const std::string& name) {
    return std::hash<std::string_view>{}(name);
}

} // namespace

void TCompHeaderObj::IndexNames() {
    if (indexed_) return;
    std::size_t slots = 16;
    // The slot count is a power of two, so a mask can replace the division, and at least half the
    // slots stay free: 10 items need 22 and get 32.
    while (slots < 2 * (count_ + 1))
        slots *= 2;
    byName_.assign(slots, 0);
    named_ = 0;
    indexed_ = true;
    for (int i = 0; i < Count(); ++i)
        IndexName(At(static_cast<std::size_t>(i)).Name, i);
}

std::size_t TCompHeaderObj::SlotOf(const std::string& name) const {
    const std::size_t mask = byName_.size() - 1;
    for (std::size_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
        const std::int32_t held = byName_[at];
        // Ends at the name or at the free slot where it would go; the free half of the table
        // guarantees an end. A slot holds index + 1, so 0 can mean free.
        if (held == 0 || At(static_cast<std::size_t>(held - 1)).Name == name) return at;
    }
}

void TCompHeaderObj::IndexName(const std::string& name, int index) {
    if (2 * (named_ + 1) > byName_.size()) {
        // Made again at twice the size, this item included.
        indexed_ = false;
        IndexNames();
        return;
    }
    std::int32_t& held = byName_[SlotOf(name)];
    if (held == 0) ++named_;
    // Of several items with one name the lowest index is kept.
    if (held == 0 || held - 1 > index) held = index + 1;
}

// Later slots of the run move back into the freed one where their search passes it.
void TCompHeaderObj::EraseSlot(std::size_t slot) {
    const std::size_t mask = byName_.size() - 1;
    byName_[slot] = 0;
    --named_;
    for (std::size_t next = (slot + 1) & mask; byName_[next] != 0; next = (next + 1) & mask) {
        const std::size_t home =
            NameHash(At(static_cast<std::size_t>(byName_[next] - 1)).Name) & mask;
        // With 16 slots and 14 freed, an entry in slot 0 whose home is 13 is 3 steps from home and
        // 2 from the gap, so it moves. With home 15 it is 1 step away and stays, since a search
        // from 15 would not pass 14.
        if (((next - home) & mask) >= ((next - slot) & mask)) {
            byName_[slot] = byName_[next];
            byName_[next] = 0;
            slot = next;
        }
    }
}

int TCompHeaderObj::IndexOf(const std::string& name) {
    IndexNames();
    return byName_[SlotOf(name)] - 1;
}

int TCompHeaderObj::TakeWritten(const std::string& sourcePath) {
    // Built once, so actions and source paths must be final before the first call.
    if (!sourcesIndexed_) {
        for (int i = 0; i < Count(); ++i) {
            const TCompHeaderItem& item = At(static_cast<std::size_t>(i));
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
    const std::size_t old = SlotOf(item.Name);
    if (byName_[old] == index + 1) {
        EraseSlot(old);
        // Another item of the old name takes its place in the index.
        for (int i = index + 1; i < Count(); ++i)
            if (At(static_cast<std::size_t>(i)).Name == item.Name) {
                IndexName(item.Name, i);
                break;
            }
    }
    // Changed after the old slot was freed, which needs the old name, and before IndexName, which
    // may rebuild the table from the items.
    item.Name = name;
    IndexName(name, index);
}

// The indexes must be ascending and without duplicates. Removing 2 and 5 turns 3 into 2 and 7 into
// 5.
void TCompHeaderObj::RemoveItems(const std::vector<int>& indexes) {
    if (indexes.empty()) return;
    // The new index of each old one: the old less the removed items before it.
    const auto shifted = [&](int index) {
        return index - static_cast<int>(std::lower_bound(indexes.begin(), indexes.end(), index) -
                                        indexes.begin());
    };
    std::size_t kept = 0, next = 0;
    for (std::size_t at = 0; at < count_; ++at) {
        if (next < indexes.size() && static_cast<std::size_t>(indexes[next]) == at) {
            ++next;
            continue;
        }
        TCompHeaderItem& item = At(at);
        if (item.Replaces >= 0) item.Replaces = shifted(item.Replaces);
        if (kept != at) At(kept) = std::move(item);
        ++kept;
    }
    // The last block may be kept with freed items in it, and AddItem does not reset every field,
    // so they are emptied here.
    for (std::size_t at = kept; at < count_; ++at)
        At(at) = TCompHeaderItem{};
    count_ = kept;
    blocks_.resize((count_ + kBlockItems - 1) / kBlockItems);
    byName_.clear();
    named_ = 0;
    indexed_ = false;
    bySource_.clear();
    sourcesIndexed_ = false;
}

void TCompHeaderObj::ClearItems() {
    blocks_.clear();
    count_ = 0;
    byName_.clear();
    named_ = 0;
    indexed_ = false;
    bySource_.clear();
    sourcesIndexed_ = false;
    ArchiveComment.clear();
    Changed = false;
}

} // namespace qm
