/*
 * Collects consecutive writes in one memory block and passes them to the base stream when the
 * block fills, or when an operation needs the real file. The block's file offset, the bytes
 * gathered and the cursor in them together form the logical position. Reads, resizes, handle
 * access and seeks outside the block flush first, so the base stream sees the gathered bytes.
 */
#include "archive/core/GatheringFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qm {

namespace {
constexpr std::size_t kGatherBlock = 256 * 1024;
} // namespace

std::int32_t TGatheringFileStream::Read(void* buffer, std::int32_t count) {
    FlushGathered();
    return THandleStream32::Read(buffer, count);
}

std::uint8_t* TGatheringFileStream::Room(std::size_t size) {
    if (used_ > 0 && cursor_ + size > kGatherBlock) FlushGathered();
    if (used_ == 0) {
        blockAt_ = THandleStream32::Seek64(0, soFromCurrent);
        if (blockAt_ < 0) return nullptr;
        if (!block_) block_ = std::make_unique<std::uint8_t[]>(kGatherBlock);
        cursor_ = 0;
    }
    return block_.get() + cursor_;
}

// Requests go straight to the base stream when gathering is off, the count is not positive or Room
// has no known position. The flush before a large write keeps the bytes in file order.
std::int32_t TGatheringFileStream::Write(const void* buffer, std::int32_t count) {
    if (!gathering_ || count <= 0) return THandleStream32::Write(buffer, count);
    const auto size = static_cast<std::size_t>(count);
    if (used_ > 0 && cursor_ + size > kGatherBlock) FlushGathered();
    // A block as large as the gathering one goes to the file as it is.
    std::uint8_t* room = used_ == 0 && size >= kGatherBlock ? nullptr : Room(size);
    if (!room) return THandleStream32::Write(buffer, count);
    std::memcpy(room, buffer, size);
    TakeRoom(size);
    return count;
}

std::uint8_t* TGatheringFileStream::WriteRoom(std::size_t count) {
    // Only past what is gathered: room over gathered bytes would change them before
    // they are taken.
    const bool atEnd = cursor_ == used_;
    return gathering_ && atEnd && count > 0 && count < kGatherBlock ? Room(count) : nullptr;
}

// Completing an earlier header moves only the cursor: with 300 bytes gathered, 4 taken at cursor
// 10 leave it at 14 and used_ at 300.
void TGatheringFileStream::TakeRoom(std::size_t count) {
    cursor_ += count;
    used_ = std::max(used_, cursor_);
}

std::int64_t TGatheringFileStream::Seek64(std::int64_t offset, int origin) {
    if (used_ > 0) {
        const std::int64_t here = blockAt_ + static_cast<std::int64_t>(cursor_);
        const std::int64_t to = origin == soFromBeginning ? offset
                                : origin == soFromCurrent ? here + offset
                                                          : -1;
        // The end itself is included, so a return to the append position stays in memory. An
        // origin other than beginning or current gives -1 and always flushes.
        if (to >= blockAt_ && to <= blockAt_ + static_cast<std::int64_t>(used_)) {
            cursor_ = static_cast<std::size_t>(to - blockAt_);
            return to;
        }
        FlushGathered();
    }
    return THandleStream32::Seek64(offset, origin);
}

std::int64_t TGatheringFileStream::GetSize() {
    const std::int64_t size = THandleStream32::GetSize();
    // Gathered bytes may overlap the file: size 1000 with 50 bytes gathered at 900 stays 1000,
    // while 200 bytes give 1100.
    return used_ > 0 ? std::max(size, blockAt_ + static_cast<std::int64_t>(used_)) : size;
}

void TGatheringFileStream::SetSize64(std::int64_t newSize) {
    FlushGathered();
    THandleStream32::SetSize64(newSize);
}

platform::FileHandle TGatheringFileStream::Handle() {
    FlushGathered();
    return THandleStream32::Handle();
}

void TGatheringFileStream::FlushGathered() {
    if (used_ == 0) return;
    const std::int64_t at = blockAt_ + static_cast<std::int64_t>(cursor_);
    // Emptied before the write, so a failure that raises leaves nothing for a later flush to
    // repeat.
    const std::size_t used = std::exchange(used_, 0);
    cursor_ = 0;
    errno = 0;
    if (THandleStream32::Seek64(blockAt_, soFromBeginning) != blockAt_ ||
        THandleStream32::Write(block_.get(), static_cast<std::int32_t>(used)) !=
            static_cast<std::int32_t>(used))
        RaiseWriteFailure();
    // The write ends after the last gathered byte, but the logical position may lie earlier, so it
    // is restored.
    if (THandleStream32::Seek64(at, soFromBeginning) != at) RaiseWriteFailure();
}

} // namespace qm
