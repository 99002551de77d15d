/*
 * Reads, writes and seeks share one position over one block, and the growable stream keeps its
 * size apart from its capacity, so that small writes mostly land in room already there. A change
 * of its block goes through SetCapacity to Realloc, which rounds the request and hands the rounded
 * figure back by reference. Neither of them touches the size, so the callers set it afterwards.
 */
#include "archive/core/MemoryStream32.h"

#include "archive/core/EngineError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qm {

namespace {
constexpr std::int64_t kGrowthStep = 8192;
}

void TCustomMemoryStream32::SetPointer(void* memory, std::int64_t size) {
    memory_ = static_cast<unsigned char*>(memory);
    size_ = size;
}

std::int32_t TCustomMemoryStream32::Read(void* buffer, std::int32_t count) {
    if (position_ < 0 || count < 0 || position_ >= size_) return 0;
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - position_));
    std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

std::int32_t TCustomMemoryStream32::Write(const void*, std::int32_t) {
    return 0;
}

std::int64_t TCustomMemoryStream32::Seek64(std::int64_t offset, int origin) {
    const std::int64_t base = origin == soFromBeginning ? 0
                              : origin == soFromCurrent ? position_
                                                        : size_;
    if (__builtin_add_overflow(base, offset, &position_)) throw ERangeError();
    return position_;
}

std::int32_t TMemoryStream32::Write(const void* buffer, std::int32_t count) {
    if (position_ < 0 || count < 0) return 0;
    std::int64_t end = 0;
    if (__builtin_add_overflow(position_, count, &end)) throw ERangeError();
    // Only an empty write at position 0 ends here, when there may be no block yet.
    if (end <= 0) return 0;
    if (end > size_) {
        // Growing comes first, as the gap is cleared in the new block. With size 10 and position
        // 15, bytes 10 to 14 are zeroed.
        if (end > capacity_) SetCapacity(end);
        if (position_ > size_)
            std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
        size_ = end;
    }
    std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream32::SetSize64(std::int64_t newSize) {
    if (newSize < 0) throw ERangeError();
    SetCapacity(newSize);
    if (newSize > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(newSize - size_));
    size_ = newSize;
    position_ = std::min(position_, newSize);
}

void TMemoryStream32::Clear() {
    SetCapacity(0);
    size_ = 0;
    position_ = 0;
}

void TMemoryStream32::SetCapacity(std::int64_t newCapacity) {
    // When Realloc throws, neither field has been assigned, so the old block and its capacity stay
    // in force.
    memory_ = static_cast<unsigned char*>(Realloc(newCapacity));
    capacity_ = newCapacity;
}

void* TMemoryStream32::Realloc(std::int64_t& newCapacity) {
    // A request equal to the current size is kept exact, which trims the slack; otherwise 1
    // becomes 8192 and 8193 becomes 16384.
    if (newCapacity > 0 && newCapacity != size_) {
        if (newCapacity > std::numeric_limits<std::int64_t>::max() - kGrowthStep)
            throw EStreamError(msgOutOfMemoryExpandingStream);
        newCapacity = (newCapacity + kGrowthStep - 1) & ~(kGrowthStep - 1);
    }
    if (newCapacity == capacity_) return memory_;
    if (newCapacity <= 0) {
        std::free(memory_);
        newCapacity = 0;
        return nullptr;
    }
    if (static_cast<std::uint64_t>(newCapacity) > std::numeric_limits<size_t>::max())
        throw EStreamError(msgOutOfMemoryExpandingStream);
    void* block = std::realloc(memory_, static_cast<size_t>(newCapacity));
    if (!block) throw EStreamError(msgOutOfMemoryExpandingStream);
    return block;
}

} // namespace qm
