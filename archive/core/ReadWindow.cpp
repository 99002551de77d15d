/*
 * Serves reads from a block of source kept in memory. Read and ReadHeld take what Held reports at
 * the position and call Refill when that is nothing. Seek64 moves only the view's own position, so
 * source is not moved to it until a refill needs it.
 */
#include "archive/core/ReadWindow.h"

#include <algorithm>
#include <cstring>

namespace qm {

std::int32_t TReadWindow::Read(void* buffer, std::int32_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // A refill that source answered short ends the read there, as a read of source
    // would have ended.
    bool whole = true;
    while (done < wanted && (Held() > 0 || (whole && Refill(wanted - done, whole)))) {
        const std::size_t n = std::min(Held(), wanted - done);
        std::memcpy(out + done, window_.data() + (position_ - start_), n);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::uint8_t* TReadWindow::ReadHeld(std::int32_t& count) {
    bool whole = true;
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // A short count is normal here: only the bytes already in the window are given, with no second
    // refill. On nullptr count and the position stay as they were.
    if (wanted == 0 || (Held() == 0 && !Refill(wanted, whole))) return nullptr;
    const std::size_t n = std::min(Held(), wanted);
    std::uint8_t* const held = window_.data() + (position_ - start_);
    position_ += static_cast<std::int64_t>(n);
    count = static_cast<std::int32_t>(n);
    return held;
}

std::size_t TReadWindow::Held() const {
    const auto end = start_ + static_cast<std::int64_t>(window_.size());
    // A window of 50 bytes from 100 holds 20 at position 130, and none at 99 or 150.
    return position_ >= start_ && position_ < end ? static_cast<std::size_t>(end - position_) : 0;
}

bool TReadWindow::Refill(std::size_t wanted, bool& whole) {
    const auto end = start_ + static_cast<std::int64_t>(window_.size());
    std::int64_t from = position_;
    if (!window_.empty() && position_ >= end && position_ - end < static_cast<std::int64_t>(size_) &&
        source_.GetPosition() == end)
        from = end;
    const auto skipped = static_cast<std::size_t>(position_ - from);
    // The skipped bytes are read as well, so they add to the request: with size_ 100, a window
    // ending at 100 and position 130, 90 wanted bytes ask for 120.
    const std::size_t asked = std::max(size_, skipped + wanted);
    window_.resize(asked);
    std::int32_t got = 0;
    // A failed seek or a negative result leaves the window empty, so no old bytes are given for
    // the new position.
    if (source_.Seek64(from, soFromBeginning) == from)
        got = source_.Read(window_.data(), static_cast<std::int32_t>(asked));
    window_.resize(static_cast<std::size_t>(std::max(got, 0)));
    start_ = from;
    whole = window_.size() == asked;
    return Held() > 0;
}

std::int32_t TReadWindow::Write(const void*, std::int32_t) {
    return -1;
}

std::int64_t TReadWindow::Seek64(std::int64_t offset, int origin) {
    switch (origin) {
    case soFromBeginning:
        position_ = offset;
        break;
    case soFromCurrent:
        position_ += offset;
        break;
    default:
        position_ = source_.GetSize() + offset;
        break;
    }
    return position_;
}

} // namespace qm
