/*
 * Hands pending window bytes to the sink through one helper, shared by mid-run flushes and the
 * final write.
 */
#include "archive/codecs/RingWindow.h"

#include <algorithm>

namespace qm {

bool RingWindow::WritePending() {
    if (pos_ == 0) return true;
    if (!sink_.Write(buffer_.data(), pos_)) return false;
    written_ += pos_;
    pos_ = 0;
    hooks_.Progress(written_);
    return true;
}

CodecStatus RingWindow::Flush() {
    if (!WritePending()) return CodecStatus::WriteFailed;
    return hooks_.Cancelled() ? CodecStatus::Cancelled : CodecStatus::Done;
}

// Bytes decoded before a fault or cancel still go out; a failing write then replaces that status.
CodecStatus RingWindow::Finish(CodecStatus status) {
    if (status == CodecStatus::WriteFailed) return status;
    return WritePending() ? status : CodecStatus::WriteFailed;
}

void RingWindow::Reset() {
    // CopyMatch does not check offsets against Done(), so matches reaching before the start read
    // these zeros.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    pos_ = 0;
    written_ = 0;
}

} // namespace qm
