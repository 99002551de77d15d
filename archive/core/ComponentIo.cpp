#include "archive/core/ComponentIo.h"

#include <algorithm>

namespace qm {
namespace {

// The block routines take 32-bit counts.
constexpr std::uint64_t kMaxBlock = 1u << 30;

} // namespace

std::size_t ComponentSource::Read(std::uint8_t* buffer, std::size_t max) {
    const auto want = std::int32_t(std::min<std::uint64_t>({max, PackedLeft(), kMaxBlock}));
    if (want == 0) return 0;
    const std::int32_t got = component_.ReadBlockProc(handle_, buffer, want, decrypt_, crcKind_);
    if (got <= 0) {
        ended_ = true;
        return 0;
    }
    const std::int32_t n = std::min(got, want);
    left_ -= std::uint64_t(n);
    return std::size_t(n);
}

bool ComponentSink::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const auto n = std::int32_t(std::min<std::uint64_t>(size, kMaxBlock));
        // Only ciphering changes the bytes in place; plain output is passed as it is.
        void* block = const_cast<std::uint8_t*>(data);
        if (crypt_) {
            scratch_.assign(data, data + n);
            block = scratch_.data();
        }
        // Called through a copy: a routine may install another in its place while
        // it runs (the gzip reader's first-block output does).
        const TWriteBlockProc proc = proc_;
        // More than n is a translated text block with its inserted carriage returns.
        if (proc(handle_, 1, n, crcKind_, crypt_, block) < n) {
            if (!component_.GetCancel()) component_.RaiseWriteError();
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void ComponentHooks::Progress(std::uint64_t bytesDone) {
    component_.Counters.BytesLeft -= double(bytesDone - reported_);
    reported_ = bytesDone;
    component_.DoProgress(double(bytesDone), component_.Counters.ArchiveTotal, fileSize_);
}

void EntryProgressHooks::Progress(std::uint64_t bytesDone) {
    component_.DoProgress(double(bytesDone), component_.Counters.ArchiveTotal, fileSize_);
}

} // namespace qm
