#pragma once
// Streams over a block of memory: a read-only view of a block the caller owns, and
// a growable stream that owns its block.
#include "archive/core/Stream32.h"

namespace qm {

class TCustomMemoryStream32 : public TStream32 {
public:
    // Adopts a block without taking ownership.
    void SetPointer(void* memory, std::int64_t size);
    void* Memory() const { return memory_; }

    // 0 when the position or count is negative or the position is at or past the end.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // A view cannot be written: 0.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // The position is not clamped; it may lie before 0 or past the end.
    std::int64_t Seek64(std::int64_t offset, int origin) override;
    std::int64_t GetSize() override { return size_; }

protected:
    unsigned char* memory_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
};

class TMemoryStream32 : public TCustomMemoryStream32 {
public:
    TMemoryStream32() = default;
    ~TMemoryStream32() override { Clear(); }

    // Writing past the end grows the stream to the write's end; a gap between the old
    // end and the write position is zero-filled.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Capacity and size become newSize (new bytes zero-filled); a position past the
    // new end moves to it.
    void SetSize64(std::int64_t newSize) override;
    void Clear();
    void SetCapacity(std::int64_t newCapacity);
    std::int64_t Capacity() const { return capacity_; }

protected:
    // A block of newCapacity bytes holding the current content; newCapacity is
    // rounded up to a multiple of 8192 unless it equals the current size. Raises
    // EStreamError when memory runs out.
    virtual void* Realloc(std::int64_t& newCapacity);

private:
    std::int64_t capacity_ = 0;
};

} // namespace qm
