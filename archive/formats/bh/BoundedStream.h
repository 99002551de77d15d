#pragma once
// Reads of an underlying stream from where it stands, ending after a given count:
// a decoder that takes more input than an entry holds meets its end instead of the
// next entry.
#include "archive/core/Stream32.h"

#include <algorithm>

namespace qm {

class TBoundedStream : public TStream32 {
public:
    TBoundedStream(TStream32& source, std::int64_t count) : source_(source), left_(count) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(count, left_));
        const std::int32_t got = want > 0 ? source_.Read(buffer, want) : 0;
        if (got > 0) left_ -= got;
        return got;
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    // Moves of the source; the count left follows them.
    std::int64_t Seek64(std::int64_t offset, int origin) override {
        const std::int64_t before = source_.Seek64(0, soFromCurrent);
        const std::int64_t after = source_.Seek64(offset, origin);
        if (before >= 0 && after >= 0) left_ += before - after;
        return after;
    }

private:
    TStream32& source_;
    std::int64_t left_;
};

} // namespace qm
