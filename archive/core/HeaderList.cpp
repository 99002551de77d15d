/*
 * Keeps fixed-size records and optional extra blocks in two separate vectors. Extras are indexed
 * by their own order, since a record added without one leaves no gap there.
 */
#include "archive/core/HeaderList.h"

#include <cstring>
#include <new>

namespace qm {

bool TUnBaseHeaderObj::AddItem(const void* record, const void* extra, std::uint16_t extraLength) {
    Record copy;
    std::memcpy(copy.data(), record, copy.size());
    try {
        records_.push_back(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!extraLength || !extra) return true;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(extra);
        extras_.emplace_back(bytes, bytes + extraLength);
        return true;
    } catch (const std::bad_alloc&) {
        // Takes the record back so a failed add leaves both lists as they were.
        records_.pop_back();
        return false;
    }
}

void TUnBaseHeaderObj::ClearItems() {
    records_.clear();
    records_.shrink_to_fit();
    extras_.clear();
    extras_.shrink_to_fit();
}

} // namespace qm
