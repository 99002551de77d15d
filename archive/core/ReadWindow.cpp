#include "archive/core/ReadWindow.h"

#include <algorithm>
#include <cstring>

namespace qm {

std::int32_t TReadWindow::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const auto wanted = static_cast<std::size_t>(count);
    const auto end = start_ + static_cast<std::int64_t>(window_.size());
    if (position_ < start_ || position_ + count > end) {
        window_.resize(std::max(size_, wanted));
        std::int32_t got = 0;
        if (source_.Seek64(position_, soFromBeginning) == position_)
            got = source_.Read(window_.data(), static_cast<std::int32_t>(window_.size()));
        window_.resize(static_cast<std::size_t>(std::max(got, 0)));
        start_ = position_;
    }
    const auto offset = static_cast<std::size_t>(position_ - start_);
    const std::size_t n = std::min(wanted, window_.size() - std::min(offset, window_.size()));
    if (n > 0) std::memcpy(buffer, window_.data() + offset, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int32_t>(n);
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
